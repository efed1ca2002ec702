#!/usr/bin/env python3
"""Fails when src/ reaches upward between the program's libraries.

It reads what the build uses. Which targets there are, their sources and their links come from
the map the build writes (layer-map.txt, see cmake/LayerMap.cmake), with generator expressions
evaluated, interface links counted and aliases resolved; what each object really includes comes
from Ninja's record of the compiler's dependency output, so a built tree is needed. The order
comes from layers.txt in the source folder, the one place it is written.

Every target under src/ has a line in the order, and each placed target links only targets on
lines below its own: never above, never beside. A link item that is neither a placed target nor
a library from outside the source and build trees is refused. A file may include headers of its
own library and of the libraries that library links, directly or through others; a source added
from outside src/ is held to the same rule as the library it is built into.
"""
import json
import os
import re
import subprocess
import sys

CODE_SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".inl", ".inc", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
ANY_INCLUDE = re.compile(r'^\s*#\s*include\b')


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


def split_list(field):
    return [item for item in field.split(";") if item]


def real(path):
    return os.path.realpath(path)


class Target:
    def __init__(self, fields):
        (self.name, self.kind, in_src, self.folder, self.binary, target_file, sources,
         includes, link_dirs, links, interface_links, direct_links) = fields[:12]
        self.in_src = in_src.upper() in ("ON", "TRUE", "1")
        self.file = real(target_file) if target_file else None
        self.sources = []
        for s in split_list(sources):
            # A relative source is in the source folder, or generated in the build folder.
            path = os.path.join(self.folder, s)
            if not os.path.isabs(s) and not os.path.exists(path):
                path = os.path.join(self.binary, s)
            self.sources.append(real(path))
        self.includes = split_list(includes)
        self.link_dirs = split_list(link_dirs)
        self.items = list(dict.fromkeys(
            split_list(links) + split_list(interface_links) + split_list(direct_links)))
        self.objects_dir = real(os.path.join(self.binary, "CMakeFiles", self.name + ".dir")) + os.sep
        self.links = []  # placed targets, filled in by place_links


class Imported:
    def __init__(self, fields):
        self.name, self.kind, files = fields[:3]
        self.files = split_list(files)
        self.items = list(dict.fromkeys(item for f in fields[3:6] for item in split_list(f)))


class Map:
    def __init__(self, path):
        self.src = self.build = self.top = None
        self.lib_dirs, self.targets, self.imported, self.aliases = [], {}, {}, {}
        with open(path, encoding="utf-8") as lines:
            for line in lines:
                fields = line.rstrip("\n").split("\t")
                kind, rest = fields[0], fields[1:]
                if kind in ("source", "build", "top"):
                    setattr(self, "src" if kind == "source" else kind, real(rest[0]))
                elif kind == "libdirs":
                    self.lib_dirs = split_list(rest[0])
                elif kind == "target":
                    self.targets[rest[0]] = Target(rest)
                elif kind == "imported":
                    self.imported[rest[0]] = Imported(rest)
                elif kind == "alias":
                    self.aliases[rest[0]] = rest[1]
        if None in (self.src, self.build, self.top):
            sys.exit(f"{path}: an old map without its folders: configure the build again")

    def ours(self, path):
        """Whether a file lies in the source or the build tree."""
        return any(path == root or path.startswith(root + os.sep) for root in (self.top, self.build))


def find_library(name, folders):
    """The file the linker takes for -l<name>, searched as it searches."""
    names = [name[1:]] if name.startswith(":") else [f"lib{name}.so", f"lib{name}.a"]
    for folder in folders:
        for n in names:
            candidate = os.path.join(folder, n)
            if os.path.isfile(candidate):
                return real(candidate)
    return None


def place_links(m):
    """Each target's links as placed targets; the items it cannot place, per target."""
    by_file = {t.file: t.name for t in m.targets.values() if t.file}
    by_objects = {t.objects_dir: t.name for t in m.targets.values()}

    def system_or_ours(path):
        if path in by_file:
            return by_file[path]
        return None if m.ours(path) else "system"

    def place(item, t, seen):
        name = m.aliases.get(item, item)
        if name in m.targets:
            return name
        if name in m.imported:
            imp = m.imported[name]
            if name in seen:
                return "system"
            seen = seen | {name}
            if all(system_or_ours(real(f)) == "system" for f in imp.files) and \
                    all(place(i, t, seen) == "system" for i in imp.items):
                return "system"
            return None
        if item.startswith("-l"):
            found = find_library(item[2:], t.link_dirs + m.lib_dirs)
            return system_or_ours(found) if found else None
        if item.startswith("-") or "$<" in item:
            return None  # a flag or an expression the map could not evaluate: nothing to place
        if os.path.isabs(item):
            return system_or_ours(real(item))
        if "/" in item:
            return None
        found = find_library(item, t.link_dirs + m.lib_dirs)
        return system_or_ours(found) if found else None

    unplaced = {}
    for t in m.targets.values():
        links = []
        for item in t.items:
            where = place(item, t, frozenset())
            if where is None:
                unplaced.setdefault(t.name, []).append(item)
            elif where != "system":
                links.append(where)
        # An object file of another target built into this one links that target.
        for s in t.sources:
            for folder, owner in by_objects.items():
                if s.startswith(folder) and owner != t.name:
                    links.append(owner)
        t.links = list(dict.fromkeys(links))
    return unplaced


def reachable(targets, name):
    """The libraries a target may use: itself and all it links, directly or through others."""
    seen, todo = {name}, [name]
    while todo:
        for dep in targets[todo.pop()].links:
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def link_problems(targets, checked, rank, unplaced):
    problems = [f"{name} has no place in the order"
                for name in sorted(checked) if name not in rank]
    for name in sorted(checked):
        for item in unplaced.get(name, []):
            problems.append(f"{name} links {item}, which is neither a library in the order "
                            f"nor a library from outside this project")
        for dep in targets[name].links:
            if dep not in rank:
                if name in rank:
                    problems.append(f"{name} links {dep}, which has no place in the order")
            elif name not in rank:
                continue
            elif rank[dep] > rank[name]:
                problems.append(f"{name} links {dep}, which is above it")
            elif rank[dep] == rank[name]:
                problems.append(f"{name} links {dep}, which stands beside it")
    # A cycle shows as a path back to where it began; report each once.
    reported, done = set(), set()
    def visit(name, path):
        for dep in targets[name].links:
            if dep in path:
                cycle = path[path.index(dep):]
                if frozenset(cycle) not in reported:
                    reported.add(frozenset(cycle))
                    problems.append("link cycle: " + " -> ".join(cycle + [dep]))
            elif dep not in done:
                visit(dep, path + [dep])
        done.add(name)
    for name in sorted(checked):
        if name not in done:
            visit(name, [name])
    return problems


def ninja(build, *args):
    program = "ninja"
    cache = os.path.join(build, "CMakeCache.txt")
    with open(cache, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith("CMAKE_MAKE_PROGRAM:"):
                program = line.split("=", 1)[1].strip()
            elif line.startswith("CMAKE_GENERATOR:") and "Ninja" not in line:
                sys.exit(f"{build} is not a Ninja build: the check reads Ninja's record of the "
                         f"compiler's dependencies")
    run = subprocess.run([program, "-C", build, *args], capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{program} {args[0]} {args[1] if len(args) > 1 else ''} in {build} failed: "
                 f"{run.stdout}{run.stderr}")
    return run.stdout


def read_objects(m, checked):
    """The objects each checked target compiles, with the source of each."""
    objects = {}
    for entry in json.loads(ninja(m.build, "-t", "compdb")):
        output = entry.get("output", "")
        if not output.endswith(".o") or not entry.get("command"):
            continue
        path = real(os.path.join(entry["directory"], output))
        for name in checked:
            if path.startswith(m.targets[name].objects_dir):
                source = real(os.path.join(entry["directory"], entry["file"]))
                objects[path] = (name, source, output)
    return objects


def read_deps(build):
    """Each object's dependencies as the compiler recorded them, and whether the record holds."""
    deps, current = {}, None
    for line in ninja(build, "-t", "deps").splitlines():
        if not line.strip():
            current = None
        elif not line.startswith(" "):
            target, _, state = line.partition(": #deps")
            current = real(os.path.join(build, target))
            deps[current] = ("(VALID)" in state, [])
        elif current is not None:
            deps[current][1].append(real(os.path.join(build, line.strip())))
    return deps


def owners_of_files(m, checked, rank, read):
    """Each file with the targets that build it. A listed source belongs to its targets
    wherever it is; a header to the target of its source file (same name, same folder); a file
    under src/ without one to the main library of the nearest folder that builds something: the
    one there that links all others, preferring the libraries of the documented order (so
    platform/dialogs/ is kepla_dialogs beside its window module)."""
    built, by_stem, by_folder = {}, {}, {}
    for name in checked:
        t = m.targets[name]
        for s in t.sources:
            built.setdefault(s, set()).add(name)
            by_stem.setdefault(os.path.splitext(s)[0], set()).add(name)
            by_folder.setdefault(os.path.dirname(s), set()).add(name)
        if t.in_src:
            by_folder.setdefault(real(t.folder), set()).add(name)

    def folder_owner(folder):
        while True:
            names = by_folder.get(folder)
            if names:
                ranked = {n for n in names if n in rank} or names
                main = [n for n in ranked if ranked <= reachable(m.targets, n)]
                return set(main) if len(main) == 1 else None
            if folder == m.src:
                return None
            folder = os.path.dirname(folder)

    in_src = lambda p: p.startswith(m.src + os.sep)
    paths = {os.path.join(folder, f) for folder, _, files in os.walk(m.src) for f in files}
    paths |= set(read) | set(built)
    owners, unplaced = {}, []
    for path in sorted(paths):
        names = (built.get(path) or by_stem.get(os.path.splitext(path)[0])
                 or (folder_owner(os.path.dirname(path)) if in_src(path) else None))
        if names:
            owners[path] = names
        elif in_src(path) and (path.endswith(CODE_SUFFIXES) or path in read or has_include(path)):
            unplaced.append(path)
    return owners, unplaced


def include_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as text:
            return text.readlines()
    except OSError:
        return []


def has_include(path):
    return any(ANY_INCLUDE.match(line) for line in include_lines(path))


def resolve(m, path, quote, header, folders):
    """The file an include names, searched as the compiler does, or None for one from outside."""
    search = ([os.path.dirname(path)] if quote == '"' else []) + folders + [m.src]
    for folder in search:
        candidate = os.path.join(folder, header)
        if os.path.isfile(candidate):
            return real(candidate)
    return None


def may_use(targets, allowed, other):
    """A library linked, or a module the program loads at run time: that one links nothing
    into its user, so its header is its interface and it stands as high as what it links."""
    if other in allowed:
        return True
    return targets[other].kind == "MODULE_LIBRARY" and reachable(targets, other) - {other} <= allowed


def include_problems(m, owners, objects, deps):
    problems, reported = [], set()
    allowed = {name: reachable(m.targets, name) for name in m.targets}
    shown = lambda p: os.path.relpath(p, m.src)
    written = {}

    def includes_of(path):
        """The includes a file spells out: (line number, header file it names)."""
        if path not in written:
            folders = [d for n in sorted(owners.get(path, ())) for d in m.targets[n].includes]
            found = []
            for number, line in enumerate(include_lines(path), 1):
                match = INCLUDE.match(line)
                if match:
                    header = resolve(m, path, match.group(1), match.group(2), folders)
                    if header is not None:
                        found.append((number, header))
            written[path] = found
        return written[path]

    def refuse(where, name, header):
        theirs = owners[header]
        problems.append(f"{where} ({name}) includes {shown(header)} ({', '.join(sorted(theirs))}), "
                        f"which {name} does not link")

    # Each include as written, by the libraries that own the file it is in.
    for path in sorted(owners):
        for number, header in includes_of(path):
            if header not in owners:
                continue  # a system, generated or foreign header
            for name in sorted(owners[path]):
                if not any(may_use(m.targets, allowed[name], o) for o in owners[header]):
                    refuse(f"{shown(path)}:{number}", name, header)
                    reported.add((path, number, header))
    # Each file the compiler read for an object, by the library the object is built into: this
    # finds includes named by a macro and files reached through headers from outside.
    for obj in sorted(objects):
        name, source, _ = objects[obj]
        read = deps[obj][1]
        for header in read:
            if header not in owners or any(
                    may_use(m.targets, allowed[name], o) for o in owners[header]):
                continue
            spots = [(p, n) for p in [source] + read for n, h in includes_of(p) if h == header]
            if any((p, n, header) in reported for p, n in spots):
                continue
            where = f"{shown(spots[0][0])}:{spots[0][1]}" if spots else shown(source)
            key = (spots[0] if spots else (source, 0)) + (header,)
            if key not in reported:
                reported.add(key)
                refuse(where, name, header)
    return problems


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
    map_path = os.path.join(build, "layer-map.txt")
    if not os.path.isfile(map_path):
        sys.exit(f"{map_path} is missing: configure the build first")
    m = Map(map_path)
    order_path = os.path.join(m.src, "layers.txt")
    if not os.path.isfile(order_path):
        sys.exit(f"{order_path} is missing: the order of the libraries is written there")
    rank = read_order(order_path)
    # Every target under src/, and any other that has a place.
    checked = {n for n, t in m.targets.items() if t.in_src or n in rank}
    unplaced_links = place_links(m)

    objects = read_objects(m, checked)
    deps = read_deps(m.build)
    missing = sorted(o for o in objects if o not in deps or not deps[o][0])
    if missing or "no work to do" not in ninja(m.build, "-n", *sorted(o[2] for o in objects.values())):
        what = f"{os.path.relpath(missing[0], m.build)} has no record" if missing else "it is out of date"
        sys.exit(f"{build} is not built ({what}): the check reads the compiler's record of a "
                 f"built tree; build it first")
    read = {h for o in objects for h in deps[o][1]}

    owners, unowned = owners_of_files(m, checked, rank, read)
    problems = link_problems(m.targets, checked, rank, unplaced_links)
    problems += [f"{os.path.relpath(p, m.src)}: no library owns it" for p in unowned]
    problems += include_problems(m, owners, objects, deps)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
