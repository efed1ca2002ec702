#!/usr/bin/env python3
"""Fails when src/ reaches upward between the program's libraries.

Which library builds which file, and which libraries each one links, come from the map the
build writes (layer-map.txt, see cmake/LayerMap.cmake); their order from layers.txt in the
source folder, the one place it is written. A file may include headers of its own library and of
the libraries that library links, directly or through others. Every target has a line in the
order, and each links only targets on lines below its own: never above, never beside.
"""
import os
import re
import sys

def read_order(path):
    """Each target's line in the order file, counted from the bottom: one line a level, the
    names on a line split by commas, '#' starting a comment."""
    rank = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            names = [n.strip() for n in line.split("#", 1)[0].split(",") if n.strip()]
            if not names:
                continue
            level = len(set(rank.values()))
            for name in names:
                if name in rank:
                    sys.exit(f"{path}: {name} has two places in the order")
                rank[name] = level
    return rank

CODE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


class Target:
    def __init__(self, name, kind, folder, sources, links, includes):
        self.name, self.kind = name, kind
        self.sources = [os.path.normpath(os.path.join(folder, s)) for s in sources]
        self.links, self.includes = links, includes


def split_list(field):
    return [item for item in field.split(";") if item]


def read_map(path):
    src, targets = None, {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "source":
                src = os.path.normpath(fields[1])
            elif fields[0] == "target":
                name, kind, folder, sources, links, includes = fields[1:7]
                targets[name] = Target(name, kind, folder, split_list(sources),
                                       split_list(links), split_list(includes))
    if src is None:
        sys.exit(f"{path}: no source folder in the map")
    return src, targets


def reachable(targets, name):
    """The libraries a target may use: itself and all it links, directly or through others."""
    seen, todo = {name}, [name]
    while todo:
        for dep in targets[todo.pop()].links:
            if dep in targets and dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def link_problems(targets, rank):
    problems = [f"{name} has no place in the order" for name in sorted(targets) if name not in rank]
    for t in sorted(targets.values(), key=lambda t: t.name):
        for dep in t.links:
            if dep not in targets or dep not in rank or t.name not in rank:
                continue
            if rank[dep] > rank[t.name]:
                problems.append(f"{t.name} links {dep}, which is above it")
            elif rank[dep] == rank[t.name]:
                problems.append(f"{t.name} links {dep}, which stands beside it")
    # A cycle shows as a path back to where it began; report each once.
    reported = set()
    def visit(name, path):
        for dep in targets[name].links:
            if dep not in targets:
                continue
            if dep in path:
                cycle = path[path.index(dep):]
                if frozenset(cycle) not in reported:
                    reported.add(frozenset(cycle))
                    problems.append("link cycle: " + " -> ".join(cycle + [dep]))
            elif dep not in done:
                visit(dep, path + [dep])
        done.add(name)
    done = set()
    for name in sorted(targets):
        if name not in done:
            visit(name, [name])
    return problems


def owners_of_files(src, targets, rank):
    """Each file under src/ with the targets that build it. A header belongs to the target of
    its source file (same name, same folder); a file without one to the main library of the
    nearest folder that builds something: the one there that links all others, preferring the
    libraries of the documented order (so platform/dialogs/ is kepla_dialogs beside its window module)."""
    built = {}
    for t in targets.values():
        for s in t.sources:
            if s.startswith(src + os.sep):
                built.setdefault(s, set()).add(t.name)
    by_stem, by_folder = {}, {}
    for path, names in built.items():
        by_stem.setdefault(os.path.splitext(path)[0], set()).update(names)
        by_folder.setdefault(os.path.dirname(path), set()).update(names)

    def folder_owner(folder):
        while True:
            names = by_folder.get(folder)
            if names:
                ranked = {n for n in names if n in rank} or names
                main = [n for n in ranked if ranked <= reachable(targets, n)]
                return set(main) if len(main) == 1 else None
            if folder == src:
                return None
            folder = os.path.dirname(folder)

    owners, unplaced = {}, []
    for folder, _, files in os.walk(src):
        for f in files:
            path = os.path.join(folder, f)
            if not f.endswith(CODE_SUFFIXES):
                continue
            names = built.get(path) or by_stem.get(os.path.splitext(path)[0]) or folder_owner(folder)
            if names:
                owners[path] = names
            else:
                unplaced.append(path)
    return owners, unplaced


def resolve(src, path, quote, header, folders):
    """The file an include names, searched as the compiler does, or None for one from outside."""
    search = ([os.path.dirname(path)] if quote == '"' else []) + folders + [src]
    for folder in search:
        candidate = os.path.normpath(os.path.join(folder, header))
        if os.path.isfile(candidate):
            return candidate
    return None


def may_use(targets, allowed, other):
    """A library linked, or a module the program loads at run time: that one links nothing
    into its user, so its header is its interface and it stands as high as what it links."""
    if other in allowed:
        return True
    return targets[other].kind == "MODULE_LIBRARY" and reachable(targets, other) - {other} <= allowed


def include_problems(src, targets, owners):
    problems = []
    allowed = {name: reachable(targets, name) for name in targets}
    for path in sorted(owners):
        names = owners[path]
        folders = [d for n in sorted(names) for d in targets[n].includes]
        with open(path, encoding="utf-8", errors="replace") as text:
            lines = text.readlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = resolve(src, path, match.group(1), match.group(2), folders)
            if header is None or header not in owners:
                continue  # a system, generated or foreign header
            theirs = owners[header]
            for name in sorted(names):
                if not any(may_use(targets, allowed[name], other) for other in theirs):
                    problems.append(
                        f"{os.path.relpath(path, src)}:{number} ({name}) includes "
                        f"{os.path.relpath(header, src)} ({', '.join(sorted(theirs))}), "
                        f"which {name} does not link")
    return problems


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
    map_path = os.path.join(build, "layer-map.txt")
    if not os.path.isfile(map_path):
        sys.exit(f"{map_path} is missing: configure the build first")
    src, targets = read_map(map_path)
    order_path = os.path.join(src, "layers.txt")
    if not os.path.isfile(order_path):
        sys.exit(f"{order_path} is missing: the order of the libraries is written there")
    rank = read_order(order_path)
    owners, unplaced = owners_of_files(src, targets, rank)
    problems = link_problems(targets, rank)
    problems += [f"{os.path.relpath(p, src)}: no library owns it" for p in sorted(unplaced)]
    problems += include_problems(src, targets, owners)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
