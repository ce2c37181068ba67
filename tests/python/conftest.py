# SPDX-License-Identifier: MIT
# The module under test is the one built beside these tests (PYTHONPATH from CTest); the
# companion's path comes in ZORVELLA_RENDER for the tests that compare with its files.
import os
import shutil

import pytest


@pytest.fixture
def render():
    path = os.environ.get("ZORVELLA_RENDER") or shutil.which("zorvella-render")
    if not path:
        pytest.fail("ZORVELLA_RENDER is not set and zorvella-render is not on the PATH")
    return path
