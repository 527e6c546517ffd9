#pragma once
// The headers of cmake/pch.h and the parts of Qt Test that read no QT_<MODULE>_LIB
// definition, precompiled once for every test program (see PGR_PCH in Pgr.cmake).
// The others (qtest.h, the mouse, keyboard and touch helpers, qtestsystem.h) stay
// out: what they declare and what QTEST_MAIN makes depend on the Qt modules each
// test program links, so each test reads them with its own definitions.
#include "pch.h"
#include <QtTest/qbenchmark.h>
#include <QtTest/qsignalspy.h>
#include <QtTest/qtestcase.h>
#include <QtTest/qtestdata.h>
#include <QtTest/qtesteventloop.h>
