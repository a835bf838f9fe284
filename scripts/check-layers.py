#!/usr/bin/env python3
"""Fails when a back-end module includes a module of its own layer or of a layer above it.

The modules are the folders of src/ (files directly in src/ form the module "main"). Each layer
may include the layers below it only; modules that share a layer stay apart. A module missing from
the table fails too, so that a new folder gets its place on purpose.

usage: scripts/check-layers.py [SRC_DIR]
"""
import pathlib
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

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def module_of(relative: pathlib.PurePath) -> str:
    return relative.parts[0] if len(relative.parts) > 1 else "main"


def main() -> int:
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
    layer_of = {module: level for level, modules in enumerate(LAYERS) for module in modules}
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(src)
        module = module_of(relative)
        if module not in layer_of:
            faults.append(f"{relative}: module '{module}' has no layer in scripts/check-layers.py")
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == module:
                continue
            target = match.group(1)
            if target not in layer_of:
                continue  # not one of our modules (a system or library header with a folder)
            if layer_of[target] >= layer_of[module]:
                faults.append(f"{relative}:{number}: {module} includes {target}, "
                              f"which is not in a layer below it")
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layers: {len(faults)} include(s) against the layer order", file=sys.stderr)
        return 1
    print("check-layers: every include goes to a lower layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
