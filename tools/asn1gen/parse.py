"""Parse stage: schema text to records, every attribute checked against what
its declaration takes (schema format: asn1/schema/README.md)."""

import os
import re
import shlex
from dataclasses import dataclass, field

from model import (ALLOWED_REPS, BOUNDED, BUILTINS, ELEMENT_PREFIX, FLAG_ATTRS, LIST_KINDS,
                   RECORD_KINDS, Decl, Member, Module, Rep, SchemaError, TagMode, Type, Value,
                   declaration_attributes, rep_group)


def parse_attrs(tokens, where):
    """{attribute name: text} of a line's attributes (a tag as (class, number),
    a flag as True), in the order given."""
    attrs = {}
    i = 0

    def put(key, value, text):
        if key in attrs:
            raise SchemaError(f'{where}: attribute {text} given twice')
        attrs[key] = value

    while i < len(tokens):
        t = tokens[i]
        if t.startswith('['):
            text = t
            while not text.endswith(']'):
                i += 1
                if i >= len(tokens):
                    raise SchemaError(f'{where}: unterminated tag')
                text += ' ' + tokens[i]
            m = re.fullmatch(r'\[\s*(?:(APPLICATION|PRIVATE|UNIVERSAL)\s+)?(\d+)\s*\]', text)
            if not m:
                raise SchemaError(f'{where}: bad tag {text}')
            cls = {'APPLICATION': 0x40, 'PRIVATE': 0xC0, 'UNIVERSAL': 0x00, None: 0x80}[m.group(1)]
            put('tag', (cls, int(m.group(2))), 'tag')
        elif t in ('IMPLICIT', 'EXPLICIT'):
            put('tagmode', t, 'IMPLICIT/EXPLICIT')
        elif t in FLAG_ATTRS:
            put(t, True, t)
        elif '=' in t:
            k, v = t.split('=', 1)
            if k in FLAG_ATTRS or k in ('tag', 'tagmode'):
                raise SchemaError(f'{where}: {k} takes no value')
            put(k, v, k + '=')
        else:
            raise SchemaError(f'{where}: unknown attribute {t!r}')
        i += 1
    if 'tagmode' in attrs and 'tag' not in attrs:
        raise SchemaError(f'{where}: {attrs["tagmode"]} without a tag')
    return attrs


# ---------------------------------------------------------------------------
# Every attribute a line carries must be one its declaration takes (the
# records of model.py say which), with a value of the attribute's form;
# anything else stops the generator (a misspelt attribute would otherwise be
# ignored).

def read_attrs(attrs, decl, where, what):
    """The typed values of a line's attributes: ({field: value} of the line's
    record, {field: value} of its list element).  Refuses an attribute that the
    declaration does not take, or a value not of its attribute's form."""
    table = declaration_attributes(decl)
    for key in attrs:
        if key not in table:
            text = {'tag': 'a tag', 'tagmode': 'IMPLICIT/EXPLICIT'}.get(
                key, key if attrs[key] is True else key + '=')
            raise SchemaError(f'{where}: {what} takes no attribute {text}')
    own, elem = {}, {}
    for key, raw in attrs.items():
        name, form, of_element = table[key]
        (elem if of_element else own)[name] = form.read(raw, key, where)
    return own, elem


def check_builtin_attrs(kind, r, where, prefix=''):
    """The built-in attributes (rep, size, check, bits) of record r fit the built-in kind."""
    if r.bits is not None and kind != 'BIT-STRING':
        raise SchemaError(f'{where}: {prefix}bits= is for a BIT-STRING, not {kind}')
    if r.bound is not None and kind not in BOUNDED:
        raise SchemaError(f'{where}: {kind} takes no {prefix}size=')
    if r.check is not None:
        if r.bound is None:
            raise SchemaError(f'{where}: {prefix}check= without {prefix}size=')
        if r.rep in (Rep.ARRAY, Rep.FIXED):
            raise SchemaError(f'{where}: {prefix}check= on rep={r.rep.value}, which always holds '
                              f'its bound')
    if r.rep is not None:
        allowed = ALLOWED_REPS.get(rep_group(kind))
        if allowed is None:
            raise SchemaError(f'{where}: {kind} has one representation (no {prefix}rep=)')
        if r.rep not in allowed:
            raise SchemaError(f'{where}: representation {r.rep.value} not allowed for {kind} '
                              f'(one of {", ".join(sorted(x.value for x in allowed))})')
        if r.rep in (Rep.ARRAY, Rep.FIXED) and r.bound is None:
            raise SchemaError(f'{where}: {r.rep.value} needs {prefix}size=')


def is_bare_word(token):
    """A word that is neither an attribute nor a tag (a kind or a type name)."""
    return not (token.startswith('[') or '=' in token or token in FLAG_ATTRS
                or token in ('IMPLICIT', 'EXPLICIT'))


def type_decl(kind):
    if kind in BUILTINS:
        return Decl.BUILTIN_TYPE
    if kind in LIST_KINDS:
        return Decl.LIST_TYPE
    if kind in RECORD_KINDS:
        return Decl.RECORD_TYPE
    return Decl.ALIAS


@dataclass
class ParsedSchema:
    """The declarations of the schema files, in order."""
    types: dict = field(default_factory=dict)        # name -> Type
    order: list = field(default_factory=list)        # Types in declaration order
    files: list = field(default_factory=list)        # (path, base name, [Types])
    values: dict = field(default_factory=dict)       # name -> Value
    file_values: dict = field(default_factory=dict)  # base name -> [Value]
    modules: list = field(default_factory=list)      # Modules in declaration order

    # Parsing ----------------------------------------------------------------
    def parse_file(self, path):
        base = os.path.splitext(os.path.basename(path))[0]
        ftypes = []
        fvalues = []
        self.files.append((path, base, ftypes))
        self.file_values[base] = fvalues
        tagging = TagMode.EXPLICIT
        current = None
        with open(path, encoding='utf-8') as f:
            for lineno, raw in enumerate(f, 1):
                where = f'{path}:{lineno}'
                try:
                    tokens = shlex.split(raw, comments=True)
                except ValueError as e:
                    raise SchemaError(f'{where}: {e}')
                if not tokens:
                    continue
                head = tokens[0]
                if head == 'module':
                    if len(tokens) < 2 or '=' in tokens[1]:
                        raise SchemaError(f'{where}: module needs a name')
                    own, _ = read_attrs(parse_attrs(tokens[2:], where), Decl.MODULE, where,
                                        'module')
                    module = Module(tokens[1], where, **own)
                    self.modules.append(module)
                    tagging = module.tagging
                    continue
                if head == 'end':
                    if current is None:
                        raise SchemaError(f'{where}: end without type')
                    if len(tokens) > 1:
                        raise SchemaError(f'{where}: end takes nothing after it')
                    current = None
                    continue
                if current is not None:
                    if head in ('type', 'value') and len(tokens) > 2 and is_bare_word(tokens[2]):
                        # A declaration, not a component named "type" or "value".
                        raise SchemaError(f'{current.where}: type {current.name} has no end line')
                    if len(tokens) < 2:
                        raise SchemaError(f'{where}: component needs a name and a type')
                    current.members.append(self.component(tokens[0], tokens[1], tokens[2:],
                                                          where, tagging))
                    continue
                if head == 'type':
                    if len(tokens) < 3:
                        raise SchemaError(f'{where}: type needs a name and a kind')
                    t = self.type_line(tokens[1], tokens[2], tokens[3:], where, base, tagging)
                    self.add_type(t, where)
                    ftypes.append(t)
                    if t.kind in RECORD_KINDS:
                        current = t
                    continue
                if head == 'value':
                    if len(tokens) < 4:
                        raise SchemaError(f'{where}: value needs a name, a type and a literal')
                    own, _ = read_attrs(parse_attrs(tokens[4:], where), Decl.VALUE, where,
                                        'a value')
                    v = Value(tokens[1], tokens[2], tokens[3], where, base, **own)
                    if v.name in self.values:
                        raise SchemaError(f'{where}: value {v.name} declared twice')
                    self.values[v.name] = v
                    fvalues.append(v)
                    continue
                if head == 'placeholder':
                    if len(tokens) < 2 or '=' in tokens[1]:
                        raise SchemaError(f'{where}: placeholder needs a routine-name stem')
                    own, _ = read_attrs(parse_attrs(tokens[2:], where), Decl.PLACEHOLDER, where,
                                        'a placeholder')
                    if own.get('pdu') is None:
                        raise SchemaError(f'{where}: placeholder needs pdu=')
                    own.setdefault('ctxname', re.sub(r'^\d+', '', tokens[1]))
                    t = Type(tokens[1], 'PLACEHOLDER', where, base, placeholder=True,
                             stem=tokens[1], default_tagmode=tagging, **own)
                    self.add_type(t, where)
                    ftypes.append(t)
                    continue
                raise SchemaError(f'{where}: unknown declaration {head!r}')
        if current is not None:
            raise SchemaError(f'{current.where}: type {current.name} has no end line')

    @staticmethod
    def component(name, typeref, tokens, where, tagging):
        """The Member of a component line."""
        attrs = parse_attrs(tokens, where)
        if typeref in BUILTINS:
            own, _ = read_attrs(attrs, Decl.BUILTIN_COMPONENT, where, f'a {typeref} component')
            m = Member(name, typeref, where, default_tagmode=tagging, **own)
            check_builtin_attrs(typeref, m, where)
        else:
            # A named type carries its representation and bounds on its own line.
            own, _ = read_attrs(attrs, Decl.COMPONENT, where, f'a component of type {typeref}')
            m = Member(name, typeref, where, default_tagmode=tagging, **own)
        if m.optional and m.default is not None:
            raise SchemaError(f'{where}: a component is OPTIONAL or has a DEFAULT, not both')
        if m.nobit and not m.optional:
            raise SchemaError(f'{where}: nobit is for an OPTIONAL component (absent when null)')
        return m

    @staticmethod
    def type_line(name, kind, rest, where, base, tagging):
        """The Type of a type line (with its element, for a list)."""
        elem = None
        if kind in LIST_KINDS:
            if not rest:
                raise SchemaError(f'{where}: {kind} needs an element type')
            elem, rest = rest[0], rest[1:]
        decl = type_decl(kind)
        what = f'an alias of {kind}' if decl == Decl.ALIAS else f'a {kind} type'
        attrs = parse_attrs(rest, where)
        own, elem_attrs = read_attrs(attrs, decl, where, what)
        t = Type(name, kind, where, base, default_tagmode=tagging, **own)
        if decl == Decl.BUILTIN_TYPE:
            check_builtin_attrs(kind, t, where)
        if elem is not None:
            if t.check is not None and t.bound is None:
                raise SchemaError(f'{where}: check= without size=')
            t.elem = Member(None, elem, where, default_tagmode=tagging, **elem_attrs)
            if elem in BUILTINS:
                check_builtin_attrs(elem, t.elem, where, ELEMENT_PREFIX)
            else:
                named = declaration_attributes(Decl.ELEMENT)
                for key in attrs:
                    if key.startswith(ELEMENT_PREFIX) and key[len(ELEMENT_PREFIX):] not in named:
                        raise SchemaError(f'{where}: {key}= is for a built-in element, not {elem} '
                                          f'(give it on the line of {elem})')
        for k in ('shape', 'copy'):
            if getattr(t, k) is not None and t.pdu is None:
                raise SchemaError(f'{where}: {k}= is for a PDU (no pdu= given)')
        return t

    def add_type(self, t, where):
        if t.name in self.types:
            raise SchemaError(f'{where}: type {t.name} declared twice')
        self.types[t.name] = t
        self.order.append(t)
