#!/usr/bin/env python3
"""Fails when a module includes or imports a module of its own layer or of a layer above it.

The back end's modules are the folders of src/ (files directly in src/ form the module "main");
they use each other by `#include "module/..."`. The front end's modules are the folders of ui/src,
except that each folder of ui/src/pages is a module of its own; a file directly in ui/src or in
ui/src/pages is a module by itself, named by its path. Each layer may use the layers below it
only; modules that share a layer stay apart (so no page imports another: what two pages share lies
lower). A module missing from its table fails too, so that a new folder gets its place on purpose.

The front end's imports are read from its .ts and .tsx files: `import ... from`, `export ... from`,
`import "..."`, `import("...")` (dynamic imports and `typeof import`), the module named by
`vi.mock` and its kin in tests, and `new URL("...", import.meta.url)` (workers). A "?worker",
"?raw" or other query is no part of the path. The front end has no path alias: every import of its
own code is relative, and an import leading out of ui/src (a package, the public folder) is not
checked.

usage: scripts/check-layers.py [REPO_DIR]
"""
import pathlib
import posixpath
import re
import sys

# Lowest first.
LAYERS = [
    ["platform", "lib", "pdf_engine"],       # the OS; errors, text, JSON, command table, dispatch; the PDF engine library
    ["ai_state"],                            # the AI edition's shared state
    ["path_guard", "shell"],                 # which paths may be touched; the desktop shell over WebKitGTK
    ["config", "page_extension"],            # the configuration store; the module the web engine loads into pages
    ["analysis", "convert", "llm"],
    ["remote", "knowledge"],
    ["search"],
    ["commands"],
    ["splash"],
    ["tools", "main"],                       # the programs
]

# The front end's, lowest first.
UI_LAYERS = [
    ["shell", "index.css", "typography.config.ts", "vite-env.d.ts"],  # the bridge to the desktop shell; the global stylesheet and its typography settings; the build's constants
    ["testing"],                              # the tests' fake shell and markup helpers
    ["lib"],                                  # calling the back end, typed command wrappers and reply readers; errors, JSON
    ["common", "documents", "repository"],    # small shared helpers; the open note's handles and the sample note; repository adapters and paths
    ["i18n"],                                 # the catalogues and the language
    ["stores"],                               # the app's state
    ["links"],                                # what a link in a note points at, and following it
    ["markdown"],                             # the Markdown renderer
    ["components"],                           # shared components
    ["pages/LaunchPage.tsx", "pages/OverviewPage.tsx", "pages/chat", "pages/docs", "pages/graph",
     "pages/mindmap", "pages/search", "pages/settings", "pages/share"],
    ["fileTree"],                             # the side panel's tree of notes and mind maps, with its search tab
    ["layout"],                               # the main window's frame
    ["app"],                                  # the main window's routes; the start every window makes
    ["main.tsx", "viewer", "pdfannot"],       # the windows: the main one, the note viewer, the PDF annotator
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')

# Strings and comments, in the order they start: a quote inside a comment, or "//" inside a
# string, is no token of its own.
TS_TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|`(?:\\.|[^`\\])*`', re.S)
# The code right before a string that names a module.
TS_NAMES_MODULE = re.compile(r'(?:\bfrom|\bimport|\bimport\s*\(|\bvi\.(?:mock|doMock|unmock|doUnmock|importActual|importMock)\s*\(|'
                             r'\bnew\s+URL\s*\()\s*$')
TS_NEW_URL = re.compile(r'\bnew\s+URL\s*\(\s*$')
TS_IMPORT_META_URL = re.compile(r'\s*,\s*import\.meta\.url\b')


def module_of(relative: pathlib.PurePath) -> str:
    return relative.parts[0] if len(relative.parts) > 1 else "main"


def ui_module_of(relative: pathlib.PurePath) -> str:
    parts = relative.parts
    return "/".join(parts[:2]) if parts[0] == "pages" and len(parts) > 1 else parts[0]


def included_modules(src: pathlib.Path, path: pathlib.Path):
    """Yields (line, module) for each include of a module of src/; an include of another folder is
    of a system or library header."""
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if match and (src / match.group(1)).is_dir():
            yield number, match.group(1)


def imported_specifiers(text: str):
    """Yields (line, specifier) for each module a TypeScript source names."""
    code_start = 0
    for token in TS_TOKEN.finditer(text):
        code_before = text[code_start:token.start()]
        code_start = token.end()
        literal = token.group()
        if literal[0] not in "\"'" or not TS_NAMES_MODULE.search(code_before):
            continue
        if TS_NEW_URL.search(code_before) and not TS_IMPORT_META_URL.match(text, token.end()):
            continue
        yield text.count("\n", 0, token.start()) + 1, literal[1:-1]


def resolve(src: pathlib.Path, target_path: str) -> str:
    """The file an import names, as TypeScript completes it; the path itself when none exists."""
    for ending in ("", ".ts", ".tsx", ".d.ts", "/index.ts", "/index.tsx"):
        if (src / (target_path + ending)).is_file():
            return target_path + ending
    return target_path


def imported_modules(src: pathlib.Path, path: pathlib.Path):
    """Yields (line, module) for each import of the front end's own code."""
    relative = path.relative_to(src).as_posix()
    for number, specifier in imported_specifiers(path.read_text(encoding="utf-8", errors="replace")):
        if not specifier.startswith("."):
            continue  # a package
        target_path = posixpath.normpath(posixpath.join(posixpath.dirname(relative), specifier.split("?", 1)[0]))
        if target_path == ".." or target_path.startswith("../"):
            continue  # outside ui/src
        yield number, ui_module_of(pathlib.PurePosixPath(resolve(src, target_path)))


def check(repo: pathlib.Path, folder: str, suffixes, layers, module_of_file, used_modules, verb, faults) -> None:
    """Adds to `faults` each use, by a file below `folder`, of a module that is not in a lower layer
    of `layers`, and each file and used module that has no layer."""
    src = repo / folder
    layer_of = {module: level for level, modules in enumerate(layers) for module in modules}
    for path in sorted(src.rglob("*")):
        if path.suffix not in suffixes or not path.is_file():
            continue
        relative = path.relative_to(src)
        shown = f"{folder}/{relative.as_posix()}"
        module = module_of_file(relative)
        if module not in layer_of:
            faults.append(f"{shown}: module '{module}' has no layer in scripts/check-layers.py")
            continue
        for number, target in used_modules(src, path):
            if target == module:
                continue
            if target not in layer_of:
                faults.append(f"{shown}:{number}: {module} {verb} {target}, which has no layer in scripts/check-layers.py")
            elif layer_of[target] >= layer_of[module]:
                faults.append(f"{shown}:{number}: {module} {verb} {target}, which is not in a layer below it")


def main() -> int:
    repo = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    faults = []
    check(repo, "src", (".h", ".cpp"), LAYERS, module_of, included_modules, "includes", faults)
    check(repo, "ui/src", (".ts", ".tsx"), UI_LAYERS, ui_module_of, imported_modules, "imports", faults)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} include(s) and import(s) against the layer order", file=sys.stderr)
        return 1
    print("check-layers: every include and import goes to a lower layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
