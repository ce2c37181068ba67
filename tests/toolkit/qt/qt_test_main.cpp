// SPDX-License-Identifier: MIT
// Window tests share one application object, on Qt's offscreen platform unless told otherwise.
#include "toolkit/qt/forms.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication Program(argc, argv);
    return RUN_ALL_TESTS();
}
