#pragma once

#include <QtTest>

// One row of a data table from its values in column order, so a table of texts
// reads as one line a case.
template<typename... Values>
void AddRow(const char *name, const Values &...values)
{
    QTestData &row = QTest::newRow(name);
    ((row << values), ...);
}
