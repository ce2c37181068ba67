// SPDX-License-Identifier: MIT
// A library that uses Qt, for the test that shows the Qt-free check catching it.
#include <QString>

int QtSymbolFixtureLength(const char* Text)
{
    return static_cast<int>(QString::fromUtf8(Text).size());
}
