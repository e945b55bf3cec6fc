#!/usr/bin/env python3
"""Writes the NSIS macros that install and remove exactly the staged files.

Usage: file-lists.py STAGE > files.nsh

STAGE holds Cantoria.vst3/ (the bundle), presets/*.vstpreset and the guide. The uninstaller
deletes each file it installed by name and then only the folders that are left empty, so a
preset the player saved beside ours, or anything else in those folders, stays.
"""
import os
import sys


def nsis_path(relative):
    return relative.replace("/", "\\")


def files_under(stage, folder):
    found = []
    for base, dirs, files in os.walk(os.path.join(stage, folder)):
        dirs.sort()
        for name in sorted(files):
            found.append(os.path.relpath(os.path.join(base, name), stage).replace(os.sep, "/"))
    return found


def folders_of(paths):
    folders = set()
    for path in paths:
        parent = os.path.dirname(path)
        while parent:
            folders.add(parent)
            parent = os.path.dirname(parent)
    # Deepest first, so that a parent is tried after its children.
    return sorted(folders, key=lambda f: (-f.count("/"), f))


def main():
    stage = sys.argv[1]
    bundle = files_under(stage, "Cantoria.vst3")
    presets = [p for p in files_under(stage, "presets") if p.endswith(".vstpreset")]
    if not bundle or not presets:
        sys.exit("file-lists: the stage has no bundle or no presets")

    out = ["; Written by file-lists.py at release time; do not edit.", ""]

    out.append("!macro InstallBundle DEST")
    for folder in sorted(folders_of(bundle), key=lambda f: (f.count("/"), f)):
        out.append(f'  CreateDirectory "${{DEST}}\\{nsis_path(folder)}"')
    for path in bundle:
        out.append(f'  SetOutPath "${{DEST}}\\{nsis_path(os.path.dirname(path))}"')
        out.append(f'  File "${{STAGE}}/{path}"')
    out.append("!macroend")
    out.append("")

    out.append("!macro RemoveBundle DEST")
    for path in bundle:
        out.append(f'  Delete "${{DEST}}\\{nsis_path(path)}"')
    for folder in folders_of(bundle):
        out.append(f'  RMDir "${{DEST}}\\{nsis_path(folder)}"')
    out.append("!macroend")
    out.append("")

    out.append("!macro InstallPresets DEST")
    out.append('  SetOutPath "${DEST}"')
    for path in presets:
        out.append(f'  File "${{STAGE}}/{path}"')
    out.append("!macroend")
    out.append("")

    out.append("!macro RemovePresets DEST")
    for path in presets:
        out.append(f'  Delete "${{DEST}}\\{os.path.basename(path)}"')
    out.append("!macroend")
    print("\n".join(out))


if __name__ == "__main__":
    main()
