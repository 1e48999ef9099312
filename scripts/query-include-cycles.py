#!/usr/bin/env python3
"""Lists the include cycles between the folders of the query engine.

Every `#include "folder/..."` of a source, header or grammar file below
query/<folder>/ that names another folder of query/ is an edge from the first
folder to the second. The folders that reach each other through such edges
form a cycle; for each cycle the script prints its folders and, per edge
inside it, how many includes make it and the first files that hold them.
Without a cycle it prints the folders in an order where each includes only
folders before it (the order the layers can be built in).

With a cycle it also prints the order of layers in which each cycle stands
as one layer, so that the folders outside it show where they sit.

Usage: query-include-cycles.py [QUERY_DIR]
       (QUERY_DIR defaults to query/ beside scripts/)
Exit status: 0 without a cycle, 1 with one, 2 when QUERY_DIR is not a
folder.
"""
import collections
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
SUFFIXES = ('.cpp', '.hpp', '.h', '.c', '.y', '.re', '.inc')


def edges_of(root):
    folders = sorted(d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)))
    edges = collections.defaultdict(lambda: collections.defaultdict(list))
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, errors='replace') as text:
                    for line in text:
                        m = INCLUDE.match(line)
                        if m and m.group(1) in folders and m.group(1) != folder:
                            edges[folder][m.group(1)].append(os.path.relpath(path, root))
    return folders, edges


def components(folders, edges):
    """The strongly connected components, each a sorted list (Tarjan's,
    with an explicit stack)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in folders:
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, successors = work[-1]
            advanced = False
            for nxt in successors:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    part.append(top)
                    if top == node:
                        break
                found.append(sorted(part))
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    if len(args) > 1:
        print(__doc__.split('\n\n')[-1], file=sys.stderr)
        return 2
    root = args[0] if args else os.path.join(here, '..', 'query')
    if not os.path.isdir(root):
        print('not a folder: %s' % root, file=sys.stderr)
        return 2
    folders, edges = edges_of(root)
    parts = components(folders, edges)
    cycles = [p for p in parts if len(p) > 1]
    if not cycles:
        # Tarjan's algorithm yields the components callees first.
        print('no include cycle between the %d query folders; an order of layers:' % len(folders))
        print('  ' + ' -> '.join(p[0] for p in parts))
        return 0
    for part in cycles:
        members = set(part)
        print('include cycle between %d folders: %s' % (len(part), ', '.join(part)))
        for a in part:
            for b in sorted(edges[a]):
                if b in members:
                    files = sorted(set(edges[a][b]))
                    more = ' ...' if len(files) > 3 else ''
                    print('  %s -> %s: %d includes (%s%s)' % (a, b, len(edges[a][b]), ', '.join(files[:3]), more))
    print('an order of layers, each cycle as one:')
    print('  ' + ' -> '.join(p[0] if len(p) == 1 else '[cycle of %d]' % len(p) for p in parts))
    return 1


if __name__ == '__main__':
    sys.exit(main())
