#!/usr/bin/env python3
"""Fails when a front-end module imports a module of its own layer or of a layer above it.

The modules are the folders of ui/src, except that each folder of ui/src/pages is a module of its
own; a file directly in ui/src or in ui/src/pages is a module by itself, named by its path. Each
layer may import the layers below it only; modules that share a layer stay apart (so no page
imports another: what two pages share lies lower). A module missing from the table fails too, so
that a new folder gets its place on purpose.

Imports are read from the .ts and .tsx files: `import ... from`, `export ... from`, `import "..."`,
`import("...")` (dynamic imports and `typeof import`), the module named by `vi.mock` and its kin in
tests, and `new URL("...", import.meta.url)` (workers). A "?worker", "?raw" or other query is no
part of the path. The front end has no path alias: every import of its own code is relative, and
an import leading out of ui/src (a package, the public folder) is not checked.

usage: scripts/check-ui-layers.py [UI_SRC_DIR]
"""
import pathlib
import posixpath
import re
import sys

# Lowest first.
LAYERS = [
    ["shell", "index.css", "vite-env.d.ts"],  # the bridge to the desktop shell; the global stylesheet; the build's constants
    ["testing"],                              # the tests' fake shell and markup helpers
    ["lib"],                                  # typed command wrappers and their reply readers; errors, JSON, browser files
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

# Strings and comments, in the order they start: a quote inside a comment, or "//" inside a
# string, is no token of its own.
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|`(?:\\.|[^`\\])*`', re.S)
# The code right before a string that names a module.
NAMES_MODULE = re.compile(r'(?:\bfrom|\bimport|\bimport\s*\(|\bvi\.(?:mock|doMock|unmock|doUnmock|importActual|importMock)\s*\(|'
                          r'\bnew\s+URL\s*\()\s*$')
NEW_URL = re.compile(r'\bnew\s+URL\s*\(\s*$')
IMPORT_META_URL = re.compile(r'\s*,\s*import\.meta\.url\b')


def module_of(relative: str) -> str:
    parts = relative.split("/")
    return "/".join(parts[:2]) if parts[0] == "pages" and len(parts) > 1 else parts[0]


def resolve(src: pathlib.Path, target_path: str) -> str:
    """The file an import names, as TypeScript completes it; the path itself when none exists."""
    for ending in ("", ".ts", ".tsx", ".d.ts", "/index.ts", "/index.tsx"):
        if (src / (target_path + ending)).is_file():
            return target_path + ending
    return target_path


def imported_paths(text: str):
    """Yields (line, specifier) for each module the source names."""
    code_start = 0
    for token in TOKEN.finditer(text):
        code_before = text[code_start:token.start()]
        code_start = token.end()
        literal = token.group()
        if literal[0] not in "\"'" or not NAMES_MODULE.search(code_before):
            continue
        if NEW_URL.search(code_before) and not IMPORT_META_URL.match(text, token.end()):
            continue
        yield text.count("\n", 0, token.start()) + 1, literal[1:-1]


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "ui" / "src")
    layer_of = {module: level for level, modules in enumerate(LAYERS) for module in modules}
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".ts", ".tsx") or not path.is_file():
            continue
        relative = path.relative_to(src).as_posix()
        module = module_of(relative)
        if module not in layer_of:
            faults.append(f"{relative}: module '{module}' has no layer in scripts/check-ui-layers.py")
            continue
        for number, specifier in imported_paths(path.read_text(encoding="utf-8", errors="replace")):
            if not specifier.startswith("."):
                continue  # a package
            target_path = posixpath.normpath(posixpath.join(posixpath.dirname(relative), specifier.split("?", 1)[0]))
            if target_path == ".." or target_path.startswith("../"):
                continue  # outside ui/src
            target = module_of(resolve(src, target_path))
            if target == module:
                continue
            if target not in layer_of:
                faults.append(f"{relative}:{number}: {module} imports {target}, which has no layer in scripts/check-ui-layers.py")
            elif layer_of[target] >= layer_of[module]:
                faults.append(f"{relative}:{number}: {module} imports {target}, which is not in a layer below it")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-ui-layers: {len(faults)} import(s) against the layer order", file=sys.stderr)
        return 1
    print("check-ui-layers: every import goes to a lower layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
