#!/usr/bin/env python3
"""Cases of the floors check (check_includes.py): each builds a small tree in
the repository's layout in a temporary folder, changes one file and expects
exactly the one wrong dependency that change brings. The tree as built passes
(the first case), so each case fails for its own fault. Cases that touch the
targets configure the tree with the real CMake and cmake/target_edges.cmake.

    python3 tools/check_includes_test.py -v
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass
from pathlib import Path

TOOLS = Path(__file__).resolve().parent
sys.path.insert(0, str(TOOLS))

from check_includes import check_tree  # noqa: E402

BASE_TREE = {
    ".gitignore": "/build/\n",
    "src/lib/base/result.h": "#pragma once\n#include <string>\n#include <nlohmann/json.hpp>\n",
    "src/lib/base/joined_thread.h": '#pragma once\n#include "lib/base/result.h"\n',
    "src/lib/runtime/os.h": '#pragma once\n#include "lib/base/result.h"\n',
    "src/linux/panel_struts.h": '#pragma once\n#include <X11/Xlib.h>\n#include "lib/runtime/os.h"\n',
    "src/linux/joined_thread.cpp": '#include "lib/base/joined_thread.h"\n#include <pthread.h>\n',
    "src/shell/gtk_shell.h": '#pragma once\n#include <gtk/gtk.h>\n#include "lib/runtime/os.h"\n',
    "src/app/main.cpp": '#include "shell/gtk_shell.h"\n#include "linux/panel_struts.h"\n',
    "server/allowance.h": '#pragma once\n#include "lib/base/result.h"\n',
    "tools/brotli_stream.h": "#pragma once\n#include <cstddef>\n",
    "tests/support/fake_os.h": '#pragma once\n#include "lib/runtime/os.h"\n',
    "tests/store/os_test.cpp": '#include "fake_os.h"\n#include "linux/panel_struts.h"\n',
    "bench/process_memory.h": "#pragma once\n",
    "pages/styles/shared.css": "body {}\n",
    "pages/src/shared/index.ts": "import '../../styles/shared.css';\nexport const shared = 1;\n",
    "pages/src/overlay/dom.ts": "import { shared } from '../shared';\nexport const dom = shared;\n",
    "pages/src/hub/tabs.ts": "import { shared } from '../shared';\nexport const tabs = shared;\n",
    "pages/src/hub.ts": "import './hub/tabs';\n",
    "tests/pages/tabs.test.ts": "import { tabs } from '../../pages/src/hub/tabs';\nvoid tabs;\n",
    "CMakeLists.txt": (
        "cmake_minimum_required(VERSION 3.25)\n"
        "project(fixture LANGUAGES NONE)\n"
        "add_library(vesk_json INTERFACE)\n"
        "add_subdirectory(src/lib/base)\n"
        "add_subdirectory(src/linux)\n"
        "include(cmake/target_edges.cmake)\n"),
    "src/lib/base/CMakeLists.txt": (
        "add_library(vesk_base INTERFACE result.h)\n"
        "target_include_directories(vesk_base INTERFACE ${CMAKE_SOURCE_DIR}/src)\n"
        "target_link_libraries(vesk_base INTERFACE vesk_json Threads::Threads)\n"),
    "src/linux/CMakeLists.txt": (
        "add_library(vesk_thread_start INTERFACE joined_thread.cpp)\n"
        "target_link_libraries(vesk_thread_start INTERFACE vesk_base)\n"),
}

BASE_LINKS = "target_link_libraries(vesk_base INTERFACE vesk_json Threads::Threads)\n"


@dataclass
class Case:
    name: str
    changes: dict[str, str]
    expected: list[str]
    configured: bool = False
    stale: bool = False
    checked: int | None = None  # files checked, where the case counts them


CASES = [
    # Its 12 C/C++ and 5 TypeScript files, and the 2 CMakeLists.txt that define
    # targets in a zone (the root's vesk_json is an outside library).
    Case("tree_in_the_layout_passes", {}, [], configured=True, checked=19),
    Case("upward_include_inside_the_core",
         {"src/lib/base/result.h": '#pragma once\n#include "lib/runtime/os.h"\n'},
         ['src/lib/base/result.h:2: "lib/runtime/os.h" reaches src/lib/runtime/os.h'
          " (src/lib/runtime), above src/lib/base"]),
    Case("angle_bracket_project_include_between_platform_parts",
         {"src/linux/panel_struts.h": "#pragma once\n#include <shell/gtk_shell.h>\n"},
         ["src/linux/panel_struts.h:2: <shell/gtk_shell.h> reaches src/shell/gtk_shell.h"
          " (src/shell), which src/linux may not use"]),
    Case("core_includes_a_build_helper_from_its_include_root",
         {"src/lib/base/result.h": '#pragma once\n#include "brotli_stream.h"\n'},
         ['src/lib/base/result.h:2: "brotli_stream.h" reaches tools/brotli_stream.h (tools),'
          " above src/lib/base"]),
    Case("core_includes_the_game_server_by_relative_path",
         {"src/lib/base/result.h": '#pragma once\n#include "../../../server/allowance.h"\n'},
         ['src/lib/base/result.h:2: "../../../server/allowance.h" reaches server/allowance.h'
          " (server), above src/lib/base"]),
    Case("include_of_a_computed_name",
         {"src/linux/panel_struts.h": "#pragma once\n#define SHELL <shell/gtk_shell.h>\n#include SHELL\n"},
         ["src/linux/panel_struts.h:3: #include SHELL is computed: write the file's name, so that"
          " the floors can be checked"]),
    Case("has_include_of_a_sibling_part",
         {"src/linux/panel_struts.h": "#pragma once\n#if __has_include(<shell/gtk_shell.h>)\n#endif\n"},
         ["src/linux/panel_struts.h:2: __has_include(<shell/gtk_shell.h>) reaches"
          " src/shell/gtk_shell.h (src/shell), which src/linux may not use"]),
    Case("included_fragment_of_the_core_reaches_up",
         {"src/lib/base/table.inc": '#include "lib/runtime/os.h"\n'},
         ['src/lib/base/table.inc:1: "lib/runtime/os.h" reaches src/lib/runtime/os.h'
          " (src/lib/runtime), above src/lib/base"]),
    Case("core_includes_a_system_header",
         {"src/lib/runtime/os.h": "#pragma once\n#include <pthread.h>\n"},
         ["src/lib/runtime/os.h:2: the core includes <pthread.h>, which is not portable C++"]),
    Case("game_server_includes_the_shell",
         {"server/allowance.h": '#pragma once\n#include "shell/gtk_shell.h"\n'},
         ['server/allowance.h:2: "shell/gtk_shell.h" reaches src/shell/gtk_shell.h (src/shell),'
          " which server may not use"]),
    Case("benchmark_includes_a_test",
         {"bench/process_memory.h": '#pragma once\n#include "../tests/store/os_test.cpp"\n'},
         ['bench/process_memory.h:2: "../tests/store/os_test.cpp" reaches tests/store/os_test.cpp'
          " (tests), which bench may not use"]),
    Case("test_support_includes_a_benchmark",
         {"tests/support/fake_os.h": '#pragma once\n#include "../../bench/process_memory.h"\n'},
         ['tests/support/fake_os.h:2: "../../bench/process_memory.h" reaches bench/process_memory.h'
          " (bench), above tests/support"]),
    Case("source_in_no_zone",
         {"src/stray.cpp": "int stray;\n"},
         ["src/stray.cpp: in no zone of tools/floor_table.py"]),
    Case("hub_imports_the_overlay",
         {"pages/src/hub/tabs.ts": "import { dom } from '../overlay/dom';\nexport const tabs = dom;\n"},
         ["pages/src/hub/tabs.ts:1: '../overlay/dom' reaches pages/src/overlay/dom.ts"
          " (pages/src/overlay), which pages/src/hub may not use"]),
    Case("shared_module_reexports_a_page_over_lines",
         {"pages/src/shared/index.ts": "export {\n  tabs,\n} from '../hub/tabs';\n"},
         ["pages/src/shared/index.ts:3: '../hub/tabs' reaches pages/src/hub/tabs.ts"
          " (pages/src/hub), above pages/src/shared"]),
    Case("page_imports_a_type_of_another_page_by_query",
         {"pages/src/overlay/dom.ts": "type Tabs = typeof import('../hub/tabs');\nexport const dom = 1;\n"},
         ["pages/src/overlay/dom.ts:1: '../hub/tabs' reaches pages/src/hub/tabs.ts"
          " (pages/src/hub), which pages/src/overlay may not use"]),
    Case("page_entry_imports_another_page",
         {"pages/src/hub.ts": "import './overlay/dom';\n"},
         ["pages/src/hub.ts:1: './overlay/dom' reaches pages/src/overlay/dom.ts"
          " (pages/src/overlay), which pages/src/hub may not use"]),
    Case("page_imports_a_computed_module",
         {"pages/src/overlay/dom.ts": "const page = 'hub';\nexport const dom = import(`../${page}/tabs`);\n"},
         ["pages/src/overlay/dom.ts:2: import() of a computed path: write the module's path, so"
          " that the floors can be checked"]),
    Case("page_import_in_a_comment_passes",
         {"pages/src/overlay/dom.ts": ("// import { tabs } from '../hub/tabs';\n/* import '../hub/tabs'; */\n"
                                       "export const dom = 'from \"x\"';\n")},
         []),
    Case("core_target_links_the_operating_system_layer",
         {"src/lib/base/CMakeLists.txt": BASE_TREE["src/lib/base/CMakeLists.txt"].replace(
             BASE_LINKS, "target_link_libraries(vesk_base INTERFACE vesk_json vesk_thread_start)\n")},
         ["src/lib/base/CMakeLists.txt: vesk_base links vesk_thread_start of src/linux, above"
          " src/lib/base"], configured=True),
    Case("core_target_compiles_a_source_of_the_operating_system_layer",
         {"src/lib/base/CMakeLists.txt": BASE_TREE["src/lib/base/CMakeLists.txt"].replace(
             "result.h)", "result.h ../../linux/joined_thread.cpp)")},
         ["src/lib/base/CMakeLists.txt: vesk_base compiles src/linux/joined_thread.cpp"
          " (src/linux), above src/lib/base"], configured=True),
    Case("core_target_links_a_platform_library",
         {"src/lib/base/CMakeLists.txt": BASE_TREE["src/lib/base/CMakeLists.txt"].replace(
             BASE_LINKS, "target_link_libraries(vesk_base INTERFACE $<$<BOOL:1>:X11>)\n")},
         ["src/lib/base/CMakeLists.txt: vesk_base links X11, which is not portable C++"],
         configured=True),
    Case("target_adds_an_include_root_the_table_does_not_know",
         {"src/linux/CMakeLists.txt": BASE_TREE["src/linux/CMakeLists.txt"]
          + "target_include_directories(vesk_thread_start INTERFACE ${CMAKE_SOURCE_DIR}/src/linux)\n"},
         ["src/linux/CMakeLists.txt: vesk_thread_start adds src/linux to the include path, which"
          " is no include root of tools/floor_table.py"], configured=True),
    Case("target_listing_older_than_the_cmake_files",
         {}, ["build/linux: its target listing is older than src/linux/CMakeLists.txt: build it"
              " again (tools/build.sh; tools/build.sh --windows for build/win)"],
         configured=True, stale=True),
]


def write_tree(root: Path, files: dict[str, str]) -> None:
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    shutil.copy(TOOLS.parent / "cmake" / "target_edges.cmake", root / "cmake" / "target_edges.cmake")
    subprocess.run(["git", "init", "-q", str(root)], check=True)


def configure(root: Path) -> Path:
    build = root / "build" / "linux"
    subprocess.run(["cmake", "-S", str(root), "-B", str(build)], check=True, capture_output=True)
    return build


def make_case_test(case: Case):
    def run(self: unittest.TestCase) -> None:
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            (root / "cmake").mkdir()
            write_tree(root, {**BASE_TREE, **case.changes})
            builds = [configure(root)] if case.configured else []
            if case.stale:
                later = (root / "build/linux/target-edges.tsv").stat().st_mtime + 10
                os.utime(root / "src/linux/CMakeLists.txt", (later, later))
            count, problems = check_tree(root, builds)
            self.assertEqual(problems, case.expected)
            if case.checked is not None:
                self.assertEqual(count, case.checked)

    return run


class FloorsCheck(unittest.TestCase):
    pass


for each in CASES:
    setattr(FloorsCheck, f"test_{each.name}", make_case_test(each))


if __name__ == "__main__":
    unittest.main()
