/*
 * Holds one program-wide builder in a function-local static, made on first use, so set() may run
 * during static initialisation.
 */
#include "dialogs/floatingplayer.h"

namespace {
FloatingPlayerBuilder::Builder& floatingPlayerBuilder()
{
    static FloatingPlayerBuilder::Builder builder;
    return builder;
}
} // namespace

FloatingPlayer::FloatingPlayer(QWidget* parent) : QWidget(parent) {}

void FloatingPlayerBuilder::set(Builder builder)
{
    floatingPlayerBuilder() = std::move(builder);
}

bool FloatingPlayerBuilder::has()
{
    return bool(floatingPlayerBuilder());
}

FloatingPlayer* FloatingPlayerBuilder::build(QWidget* parent)
{
    // Calling an empty std::function throws, hence the test first.
    const Builder& builder = floatingPlayerBuilder();
    return builder ? builder(parent) : nullptr;
}
