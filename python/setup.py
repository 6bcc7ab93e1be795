"""Builds the extension mojiyose._mojiyose with libmojiyose linked in.

The library is built from this tree by CMake (its target mojiyose_static,
libmojiyose.a, of position-independent objects), unless the environment names
one already built: MOJIYOSE_STATIC_LIBRARY=/path/to/libmojiyose.a, as the test
suite's build does. The extension also compiles the command's option parser
(src/cli/arguments.cc), so that its keywords are read as the command's options.
"""

import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
TOP = HERE.parent


class BuildWithLibrary(build_ext):
    def build_extensions(self) -> None:
        library = os.environ.get("MOJIYOSE_STATIC_LIBRARY")
        if not library:
            if not (TOP / "CMakeLists.txt").is_file():
                sys.exit(f"setup.py: no CMakeLists.txt in {TOP}: build from the source tree")
            build = Path(self.build_temp).resolve() / "libmojiyose"
            jobs = str(min(os.cpu_count() or 1, 8))
            subprocess.run(["cmake", "-S", str(TOP), "-B", str(build), "-DMOJIYOSE_TESTS=OFF",
                            "-DCMAKE_BUILD_TYPE=Release"], check=True)
            subprocess.run(["cmake", "--build", str(build), "--target", "mojiyose_static",
                            "-j", jobs], check=True)
            library = str(build / "libmojiyose.a")
        if not Path(library).is_file():
            sys.exit(f"setup.py: no static library at {library}")
        for ext in self.extensions:
            ext.extra_objects.append(library)
            # Warnings fail the build where the tree's builds make them fail.
            if os.environ.get("MOJIYOSE_WERROR", "").upper() in ("ON", "1", "TRUE", "YES"):
                ext.extra_compile_args.append("-Werror")
        super().build_extensions()


setup(
    ext_modules=[
        Extension(
            "mojiyose._mojiyose",
            sources=["src/_mojiyose.cc", "../src/cli/arguments.cc"],
            include_dirs=[str(TOP / "include"), str(TOP / "src")],
            extra_compile_args=["-std=c++20", "-fno-wrapv", "-fvisibility=hidden", "-Wall", "-Wextra"],
            libraries=["stdc++", "pthread"],
        )
    ],
    cmdclass={"build_ext": BuildWithLibrary},
)
