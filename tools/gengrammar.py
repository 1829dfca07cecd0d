#!/usr/bin/python3
"""Makes the grammar tables of the QUARNEL statement language.

Reads the grammar source (frame/quarnel.grammar) and writes a C++ source and header with
every table the host's statement parser takes from the grammar descriptor: the keyword
pool, the productions, the packed LL(1) prediction table, the action table and the
error-repair tables; and a header with the named node flags and value slots. Fails, naming
the cause, when the grammar is not LL(1) or is otherwise unusable, so that a faulty grammar
never reaches the build.

Usage: gengrammar.py GRAMMAR OUT.cpp OUT.h NAMES.h
"""

import re
import sys

NTERMINALS = 151
FIRST_NONTERMINAL = 152
COST_CEILING = 127
TOKEN_CLASSES = 19
NO_ARGUMENTS = 0xFFFF

# Insertion and deletion costs of the terminals that do not cost 10.
INSERT_COST = {"NAMEX": 1, "QS": 2, "INT": 2, "FMT": 3, "NBR": 4, "COMPOUND": 5,
               "DATE": 50, "TIME": 50, "DATETIME": 50, "MISSING": 50, "$$$": 127}
DELETE_COST = {name: 50 for name in ("NAMEX", "QS", "INT", "NBR", "COMPOUND", "FMT", "DATE",
                                     "TIME", "DATETIME", "MISSING", "VLITERAL")}
DELETE_COST["$$$"] = 127


class GrammarError(Exception):
    pass


class Grammar:
    def __init__(self):
        self.keywords = []        # entry i-1 is terminal i
        self.terminal = {}        # keyword text -> terminal number
        self.kinds = {}           # action kind name -> (number, min args, max args or None, roles)
        self.names = {"flag": {}, "slot": {}}  # kind -> name -> (number, nodes, what)
        self.nonterminals = []    # names; index i is symbol FIRST_NONTERMINAL + i
        self.nt_index = {}
        self.productions = []     # (lhs index, [symbol]), symbol = ('t', n) | ('n', i) | ('a', (kind, args))
        self.prod_lines = []
        self.named_uses = []      # (line, kind, name, production, position in its body)


def fail(message):
    raise GrammarError(message)


NAMED_ARGUMENTS = ("flag", "slot")
NAME = re.compile(r"[a-z][a-z0-9_]*$")


def arity(described):
    """Least and largest argument count from a description such as 'slot type [limit]', and
    the description word of each leading argument (an argument called flag or slot is a name)."""
    if described == "-":
        return 0, 0, ()
    low = high = 0
    roles = []
    for word in described.split():
        roles.append(word.strip("[]."))
        if word.endswith("..."):
            return low, None, tuple(roles)
        if word.startswith("["):
            high += 1
        else:
            low += 1
            high += 1
    return low, high, tuple(roles)


def read_name(g, path, number, section, stripped):
    """A line of %flags or %slots: NUMBER NAME NODES WHAT."""
    parts = stripped.split(None, 3)
    if len(parts) < 4 or not parts[0].isdigit() or not NAME.match(parts[1]):
        fail(f"{path}:{number}: a {section} line is NUMBER NAME NODES WHAT, the name in lower case")
    kind = section[:-1]
    value, name, nodes, what = int(parts[0]), parts[1], tuple(parts[2].split(",")), parts[3]
    if name in g.names[kind]:
        fail(f"{path}:{number}: {kind} {name} is named twice")
    for other, (n, other_nodes, _) in g.names[kind].items():
        shared = set(nodes) & set(other_nodes)
        if n == value and shared:
            fail(f"{path}:{number}: {kind} {value} of node {min(shared)} is both {other} and {name}")
    g.names[kind][name] = (value, nodes, what)


TOKEN = re.compile(r"\s*(?:(#.*)|('[^']*')|(\{[^}]*\})|([:|;])|([A-Za-z_$][A-Za-z0-9_$]*)|(\S))")


def read_grammar(path):
    g = Grammar()
    section = None
    rules = []  # (line, text) of the productions section
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            stripped = line.strip()
            if stripped.startswith("%"):
                section = stripped[1:]
                if section not in ("keywords", "actions", "flags", "slots", "productions"):
                    fail(f"{path}:{number}: unknown section {stripped}")
                continue
            if section == "productions":
                rules.append((number, line))
                continue
            if not stripped or stripped.startswith("#"):
                continue
            if section == "keywords":
                parts = stripped.split()
                if len(parts) != 2 or not parts[0].isdigit():
                    fail(f"{path}:{number}: a keyword line is NUMBER TEXT")
                if int(parts[0]) != len(g.keywords) + 1:
                    fail(f"{path}:{number}: keyword {parts[1]} is numbered {parts[0]}, "
                         f"expected {len(g.keywords) + 1}")
                if parts[1] in g.terminal:
                    fail(f"{path}:{number}: keyword {parts[1]} appears twice")
                g.keywords.append(parts[1])
                g.terminal[parts[1]] = len(g.keywords)
            elif section in ("flags", "slots"):
                read_name(g, path, number, section, stripped)
            elif section == "actions":
                parts = stripped.split(None, 2)
                if len(parts) < 3 or not parts[1].isdigit():
                    fail(f"{path}:{number}: an action line is NAME NUMBER ARGUMENTS")
                g.kinds[parts[0]] = (int(parts[1]),) + arity(parts[2])
                if parts[0] == "flag" and g.kinds["flag"][3][:1] != ("flag",):
                    fail(f"{path}:{number}: the flag action's argument is called flag")
            else:
                fail(f"{path}:{number}: text outside a section")
    if len(g.keywords) != NTERMINALS:
        fail(f"{path}: the keyword pool has {len(g.keywords)} entries, not {NTERMINALS}")
    read_productions(g, path, rules)
    return g


def read_productions(g, path, rules):
    tokens = []  # (line, kind, text)
    for number, line in rules:
        pos = 0
        while pos < len(line):
            m = TOKEN.match(line, pos)
            if not m or m.end() == pos:
                break
            pos = m.end()
            comment, quoted, action, punct, word, other = m.groups()
            if comment:
                break
            if other:
                fail(f"{path}:{number}: unexpected character {other!r}")
            if quoted:
                tokens.append((number, "terminal", quoted[1:-1]))
            elif action:
                tokens.append((number, "action", action[1:-1].split()))
            elif punct:
                tokens.append((number, punct, punct))
            elif word:
                kind = "nonterminal" if word[0].islower() else "terminal"
                tokens.append((number, kind, word))

    # Nonterminals are numbered in the order in which they are first defined.
    i = 0
    while i < len(tokens):
        if tokens[i][1] == "nonterminal" and i + 1 < len(tokens) and tokens[i + 1][1] == ":":
            name = tokens[i][2]
            if name not in g.nt_index:
                g.nt_index[name] = len(g.nonterminals)
                g.nonterminals.append(name)
        i += 1

    i = 0
    while i < len(tokens):
        line, kind, text = tokens[i]
        if kind != "nonterminal" or i + 1 >= len(tokens) or tokens[i + 1][1] != ":":
            fail(f"{path}:{line}: a rule starts with a nonterminal and ':'")
        lhs = g.nt_index[text]
        i += 2
        body, body_line = [], line
        while True:
            if i >= len(tokens):
                fail(f"{path}:{line}: the rule for {text} does not end with ';'")
            tline, tkind, ttext = tokens[i]
            i += 1
            if tkind in ("|", ";"):
                g.productions.append((lhs, body))
                g.prod_lines.append(body_line)
                body, body_line = [], tline
                if tkind == ";":
                    break
            elif tkind == "terminal":
                if ttext not in g.terminal:
                    fail(f"{path}:{tline}: {ttext} is not in the keyword pool")
                body.append(("t", g.terminal[ttext]))
            elif tkind == "nonterminal":
                if ttext not in g.nt_index:
                    fail(f"{path}:{tline}: nonterminal {ttext} has no rule")
                body.append(("n", g.nt_index[ttext]))
            elif tkind == "action":
                if not ttext or ttext[0] not in g.kinds:
                    fail(f"{path}:{tline}: unknown action {{{' '.join(ttext)}}}")
                number, low, high, roles = g.kinds[ttext[0]]
                words = ttext[1:]
                if len(words) < low or (high is not None and len(words) > high):
                    fail(f"{path}:{tline}: wrong number of arguments: {{{' '.join(ttext)}}}")
                args = []
                for k, word in enumerate(words):
                    role = roles[k] if k < len(roles) else None
                    if role in NAMED_ARGUMENTS:
                        if word not in g.names[role]:
                            fail(f"{path}:{tline}: {word} is not a name of %{role}s: {{{' '.join(ttext)}}}")
                        g.named_uses.append((tline, role, word, len(g.productions), len(body)))
                        args.append(g.names[role][word][0])
                    elif word.isdigit():
                        args.append(int(word))
                    else:
                        fail(f"{path}:{tline}: action arguments are numbers: {{{' '.join(ttext)}}}")
                body.append(("a", (number, tuple(args))))
            else:
                fail(f"{path}:{tline}: unexpected {ttext!r}")
    if not g.productions:
        fail(f"{path}: no productions")


def symbol_text(g, sym):
    kind, value = sym
    if kind == "t":
        text = g.keywords[value - 1]
        return text if text[0].isalpha() or text[0] in "_$" else f"'{text}'"
    if kind == "n":
        return g.nonterminals[value]
    return "{" + " ".join(str(v) for v in (value[0],) + value[1]) + "}"


def production_text(g, p):
    lhs, body = g.productions[p]
    return f"{g.nonterminals[lhs]} : " + (" ".join(symbol_text(g, s) for s in body) or "(empty)")


class Analysis:
    """Nullable, FIRST and FOLLOW sets and the LL(1) prediction table."""

    def __init__(self, g):
        n = len(g.nonterminals)
        self.nullable = [False] * n
        self.first = [set() for _ in range(n)]
        self.follow = [set() for _ in range(n)]
        changed = True
        while changed:
            changed = False
            for lhs, body in g.productions:
                nullable, first = self.sequence(body)
                if nullable and not self.nullable[lhs]:
                    self.nullable[lhs] = changed = True
                if not first <= self.first[lhs]:
                    self.first[lhs] |= first
                    changed = True
        changed = True
        while changed:
            changed = False
            for lhs, body in g.productions:
                grammar_symbols = [s for s in body if s[0] != "a"]
                for k, (kind, value) in enumerate(grammar_symbols):
                    if kind != "n":
                        continue
                    nullable, first = self.sequence(grammar_symbols[k + 1:])
                    add = set(first)
                    if nullable:
                        add |= self.follow[lhs]
                    if not add <= self.follow[value]:
                        self.follow[value] |= add
                        changed = True

        self.table = {}  # (nonterminal, terminal) -> signed production number
        conflicts = []
        for p, (lhs, body) in enumerate(g.productions):
            nullable, first = self.sequence(body)
            entries = [(t, p + 1) for t in first]
            if nullable:
                entries += [(t, -(p + 1)) for t in self.follow[lhs] if t not in first]
            for t, e in entries:
                old = self.table.get((lhs, t))
                if old is not None and abs(old) != abs(e):
                    conflicts.append(
                        f"LL(1) conflict for {g.nonterminals[lhs]} on {symbol_text(g, ('t', t))}:"
                        f" production {abs(old)} ({production_text(g, abs(old) - 1)}) and"
                        f" production {p + 1} ({production_text(g, p)})")
                    continue
                self.table[(lhs, t)] = e
        if conflicts:
            fail("\n".join(conflicts))

    def sequence(self, symbols):
        """Whether a symbol sequence derives the empty string, and its FIRST set."""
        first = set()
        for kind, value in symbols:
            if kind == "a":
                continue
            if kind == "t":
                first.add(value)
                return False, first
            first |= self.first[value]
            if not self.nullable[value]:
                return False, first
        return True, first


def check_useful(g, a):
    """Every nonterminal must derive some terminal string and be reachable from the start."""
    productive = set()
    changed = True
    while changed:
        changed = False
        for lhs, body in g.productions:
            if lhs not in productive and all(k != "n" or v in productive for k, v in body):
                productive.add(lhs)
                changed = True
    barren = [g.nonterminals[i] for i in range(len(g.nonterminals)) if i not in productive]
    if barren:
        fail("nonterminals that derive no terminal string: " + ", ".join(barren))
    reached, todo = {0}, [0]
    while todo:
        nt = todo.pop()
        for lhs, body in g.productions:
            if lhs == nt:
                for k, v in body:
                    if k == "n" and v not in reached:
                        reached.add(v)
                        todo.append(v)
    unreached = [g.nonterminals[i] for i in range(len(g.nonterminals)) if i not in reached]
    if unreached:
        fail("nonterminals not reachable from the start symbol: " + ", ".join(unreached))
    start_bodies = [body for lhs, body in g.productions if lhs == 0]
    if len(start_bodies) != 1 or ("t", NTERMINALS) not in start_bodies[0]:
        fail("the start symbol needs one production that ends with $$$")
    if g.productions[0][0] != 0:
        fail("the first production must be the start production")


def check_nodes(g, path):
    """Every named flag or slot must be set only in the nodes its line lists.

    A node action opens the node of the statement keyword before it, and the end-node action
    goes back to the main node: the node that the production holding the proc action opens.
    Walking the productions from the start symbol gives the nodes each action can run in."""
    node_kind, endnode_kind, proc_kind = (g.kinds[k][0] for k in ("node", "endnode", "proc"))
    main = None
    for body in (body for _, body in g.productions):
        if ("a", (proc_kind, ())) in body:
            keyword = None
            for kind, value in body:
                if kind == "t":
                    keyword = g.keywords[value - 1]
                elif kind == "a" and value[0] == node_kind:
                    main = keyword
                    break
    if main is None:
        fail("no production opens the main node with the proc and node actions")
    contexts = {0: {main}}
    at = {}  # (production, position) -> nodes an action there runs in
    todo = [0]
    while todo:
        nt = todo.pop()
        for p, (lhs, body) in enumerate(g.productions):
            if lhs != nt:
                continue
            for node in list(contexts[nt]):
                keyword = None
                for pos, (kind, value) in enumerate(body):
                    if kind == "t":
                        keyword = g.keywords[value - 1]
                    elif kind == "n":
                        if node not in contexts.setdefault(value, set()):
                            contexts[value].add(node)
                            todo.append(value)
                    elif value[0] == node_kind:
                        node = keyword
                    elif value[0] == endnode_kind:
                        node = main
                    else:
                        at.setdefault((p, pos), set()).add(node)
    opened = {n for nodes in at.values() for n in nodes}
    for kind, names in g.names.items():
        for name, (_, nodes, _) in names.items():
            for node in nodes:
                if node not in opened:
                    fail(f"{path}: {kind} {name} names node {node}, which no statement opens")
    for line, kind, name, p, pos in g.named_uses:
        nodes = g.names[kind][name][1]
        for node in sorted(at.get((p, pos), ())):
            if node not in nodes:
                fail(f"{path}:{line}: {kind} {name} is set in node {node}, but %{kind}s gives it to "
                     + ",".join(nodes))


def pack_prediction(g, a):
    """Packs the rows of the prediction table into one array with a displacement per row.

    Row N's entry for terminal t sits at index base[N] + t. Rows go in first-fit, the fullest
    first; a displacement may be negative as long as every entry of the row lands at an
    index of 0 or more and no two entries share an index."""
    rows = {}
    for (nt, t), e in a.table.items():
        rows.setdefault(nt, {})[t] = e
    order = sorted(range(len(g.nonterminals)), key=lambda nt: (-len(rows.get(nt, {})), nt))
    used = {}
    base = [0] * len(g.nonterminals)
    for nt in order:
        row = rows.get(nt, {})
        if not row:
            base[nt] = 0
            continue
        lowest = min(row)
        d = -lowest
        while any((d + t) in used for t in row):
            d += 1
        base[nt] = d
        for t, e in row.items():
            used[d + t] = e
    length = max(used) + 1
    table = [used.get(i, 0) for i in range(length)]
    for nt in range(len(g.nonterminals)):
        if not -32768 <= base[nt] <= 32767:
            fail("a displacement of the prediction table does not fit 16 bits")
    return table, base


def number_actions(g):
    """Numbers the distinct action symbols by first appearance; returns the production bodies
    with action numbers and the action table."""
    numbers = {}
    actions = []
    bodies = []
    for lhs, body in g.productions:
        out = []
        for kind, value in body:
            if kind == "a":
                if value not in numbers:
                    actions.append(value)
                    numbers[value] = len(actions)
                out.append(-numbers[value])
            elif kind == "t":
                out.append(value)
            else:
                out.append(FIRST_NONTERMINAL + value)
        bodies.append(out)
    return bodies, actions


def repair_costs(g):
    """Insertion costs and cheapest strings by the fixed point over the productions.

    Every nonterminal starts at the ceiling with no string; passes over the productions in
    table order let a nonterminal take a production's cost and string only when it is
    strictly lower than what it has, until a pass changes nothing. Where productions tie,
    the one reached first keeps its place."""
    term_cost = [INSERT_COST.get(k, 10) for k in g.keywords]
    nt_cost = [COST_CEILING] * len(g.nonterminals)
    nt_string = [None] * len(g.nonterminals)
    changed = True
    while changed:
        changed = False
        for lhs, body in g.productions:
            cost, string = 0, []
            for kind, value in body:
                if kind == "t":
                    cost += term_cost[value - 1]
                    string.append(value)
                elif kind == "n":
                    cost += nt_cost[value]
                    string.extend(nt_string[value] or [])
            cost = min(cost, COST_CEILING)
            if cost < nt_cost[lhs]:
                nt_cost[lhs] = cost
                nt_string[lhs] = string
                changed = True
    return term_cost, nt_cost, nt_string


def intern_counted(table, index, seq):
    """Stores seq in table once, as its length followed by its words; returns where it starts."""
    if seq not in index:
        index[seq] = len(table)
        table.append(len(seq))
        table.extend(seq)
    return index[seq]


def cheapest_string_array(g, nt_cost, nt_string):
    words = [0]      # index 0: the empty string
    index = {(): 0}
    nt_index = []
    for nt in range(len(g.nonterminals)):
        s = tuple(nt_string[nt] or ())
        if nt_cost[nt] >= COST_CEILING or not s:
            nt_index.append(0)
            continue
        nt_index.append(intern_counted(words, index, s))
    return words, nt_index


def c_array(ctype, name, values, per_line=16):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return f"const {ctype} {name}[{len(values)}] = {{\n" + "\n".join(lines) + "\n};\n"


def write_outputs(g, a, cpp_path, h_path, source_name):
    bodies, actions = number_actions(g)
    body_words, starts = [], []
    for body in bodies:
        starts.append(len(body_words))
        body_words.append(len(body))
        # Action -a is stored as the unsigned 16-bit word of -a.
        body_words.extend(v & 0xFFFF for v in reversed(body))
    lhs = [l for l, _ in g.productions]
    pred, base = pack_prediction(g, a)

    kinds, argidx, args = [], [], []
    arg_index = {}
    for kind, values in actions:
        kinds.append(kind)
        if not values:
            argidx.append(NO_ARGUMENTS)
            continue
        argidx.append(intern_counted(args, arg_index, values))

    pool, offsets = [], []
    for k in g.keywords:
        offsets.append(len(pool))
        encoded = k.encode("ascii")
        pool.append(len(encoded))
        pool.extend(encoded)

    term_cost, nt_cost, nt_string = repair_costs(g)
    ins_words, ins_index = cheapest_string_array(g, nt_cost, nt_string)
    delete = [DELETE_COST.get(k, 10) for k in g.keywords]
    insert = term_cost + nt_cost

    for name, values, limit in (("production bodies", body_words, 0xFFFF),
                                ("action arguments", args, 0xFFFF),
                                ("cheapest strings", ins_words, 0xFFFF)):
        if len(values) > limit:
            fail(f"the {name} do not fit a 16-bit index")

    nnt = len(g.nonterminals)
    header = f"""// Generated by tools/gengrammar.py from {source_name}; do not edit.
#pragma once

#include <cstdint>

// Sizes of the grammar tables.
inline constexpr int qrn_nterminals = {NTERMINALS};
inline constexpr int qrn_firstnonterm = {FIRST_NONTERMINAL};
inline constexpr int qrn_nnonterms = {nnt};
inline constexpr int qrn_nprods = {len(g.productions)};
inline constexpr int qrn_nactions = {len(actions)};
inline constexpr int qrn_bodylen = {len(body_words)};
inline constexpr int qrn_predlen = {len(pred)};
inline constexpr int qrn_actargslen = {len(args)};
inline constexpr int qrn_kwpoolbytes = {len(pool)};
inline constexpr int qrn_insstrlen = {len(ins_words)};
inline constexpr int qrn_costceiling = {COST_CEILING};
inline constexpr int qrn_tokclasses = {TOKEN_CLASSES};

extern "C" {{
extern const uint16_t qrn_prodbody[{len(body_words)}];   // count, then the symbols last first
extern const uint16_t qrn_prodstart[{len(starts)}];
extern const uint16_t qrn_prodlhs[{len(lhs)}];           // left side less {FIRST_NONTERMINAL}
extern const int16_t qrn_predtab[{len(pred)}];
extern const int16_t qrn_predbase[{nnt}];
extern const uint16_t qrn_actkind[{len(kinds)}];
extern const uint16_t qrn_actargidx[{len(argidx)}];       // {NO_ARGUMENTS}: no arguments
extern const uint16_t qrn_actargs[{max(len(args), 1)}];
extern const char qrn_kwpool[{len(pool)}];               // length byte, then the text
extern const uint16_t qrn_kwoffset[{NTERMINALS}];
extern const uint16_t qrn_kwterm[{NTERMINALS}];
extern const uint8_t qrn_delcost[{NTERMINALS}];
extern const uint8_t qrn_inscost[{NTERMINALS + nnt}];
extern const uint16_t qrn_insidx[{nnt}];
extern const uint16_t qrn_insstr[{len(ins_words)}];
// Names of the nonterminals, for diagnostics and tests.
extern const char *const qrn_ntname[{nnt}];
}}
"""
    def pool_chars(values):
        out = []
        for v in values:
            out.append(str(v) if v < 32 or v > 126 or chr(v) in "'\\" else f"'{chr(v)}'")
        return out

    names = ",\n".join(f'    "{n}"' for n in g.nonterminals)
    cpp = (f"// Generated by tools/gengrammar.py from {source_name}; do not edit.\n"
           f'#include "grammar_tables.h"\n\n'
           f"// {len(g.productions)} productions, {nnt} nonterminals, {len(actions)} actions,"
           f" {len(a.table)} prediction entries.\n\n"
           + c_array("uint16_t", "qrn_prodbody", body_words)
           + c_array("uint16_t", "qrn_prodstart", starts)
           + c_array("uint16_t", "qrn_prodlhs", lhs)
           + c_array("int16_t", "qrn_predtab", pred)
           + c_array("int16_t", "qrn_predbase", base)
           + c_array("uint16_t", "qrn_actkind", kinds)
           + c_array("uint16_t", "qrn_actargidx", argidx)
           + c_array("uint16_t", "qrn_actargs", args or [0])
           + c_array("char", "qrn_kwpool", pool_chars(pool))
           + c_array("uint16_t", "qrn_kwoffset", offsets)
           + c_array("uint16_t", "qrn_kwterm", list(range(1, NTERMINALS + 1)))
           + c_array("uint8_t", "qrn_delcost", delete)
           + c_array("uint8_t", "qrn_inscost", insert)
           + c_array("uint16_t", "qrn_insidx", ins_index)
           + c_array("uint16_t", "qrn_insstr", ins_words)
           + f"const char *const qrn_ntname[{nnt}] = {{\n{names}\n}};\n")
    for path, text in ((cpp_path, cpp), (h_path, header)):
        write_if_changed(path, text)


def names_header(g, source_name):
    """The named flags and slots as constants, and every name with its node for listings."""
    lines = [f"// Generated by tools/gengrammar.py from {source_name}; do not edit.",
             "// The flags and value slots of the statement nodes, by the names the grammar gives them.",
             "#pragma once", "", "#include <cstdint>", ""]
    rows = []
    for kind, title in (("flag", "Flags"), ("slot", "Value slots")):
        lines.append(f"// {title}: the node, then what sets or fills it.")
        for name, (value, nodes, what) in sorted(g.names[kind].items(), key=lambda i: (i[1][0], i[0])):
            lines.append(f"inline constexpr int32_t qrn_{kind}_{name} = {value};  // {','.join(nodes)}: {what}")
            rows += [(node, kind, value, name) for node in nodes]
        lines.append("")
    lines += ["// Every name with its node and number.",
              "struct qrn_stmtname {",
              "  const char *node;  // the statement name of the node",
              "  char kind;         // 'f' a flag, 's' a value slot",
              "  int32_t number;",
              "  const char *name;",
              "};",
              f"inline constexpr qrn_stmtname qrn_stmtnames[{len(rows)}] = {{"]
    lines += [f'    {{"{node}", \'{kind[0]}\', {value}, "{name}"}},' for node, kind, value, name in sorted(rows)]
    lines += ["};", ""]
    return "\n".join(lines)


def write_if_changed(path, text):
    """Leaves a file that already holds the text untouched, so nothing rebuilds for it."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 5:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    source, cpp_path, h_path, names_path = argv[1:]
    try:
        g = read_grammar(source)
        a = Analysis(g)
        check_useful(g, a)
        check_nodes(g, source)
        source_name = source.rsplit("/", 1)[-1]
        write_outputs(g, a, cpp_path, h_path, source_name)
        write_if_changed(names_path, names_header(g, source_name))
    except GrammarError as e:
        print(f"gengrammar: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
