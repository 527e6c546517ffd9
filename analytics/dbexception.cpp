/*
 * Gives the exception's virtual destructor its single out-of-line definition.
 */
#include "analytics/dbexception.h"

namespace analytics {

DbException::~DbException() = default;

} // namespace analytics
