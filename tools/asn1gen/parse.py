"""Parse stage: schema text to records, every attribute checked against what
its declaration takes (schema format: asn1/schema/README.md)."""

import os
import re
import shlex
from dataclasses import dataclass, field

from model import (ALLOWED_REPS, BUILTINS, CONSTRUCTED, REPS, ROUTINE_KINDS, SHAPES,
                   Member, SchemaError, Type, Value)


def parse_attrs(tokens, where):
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
# What each declaration accepts.  Every attribute a line carries must be one
# its declaration takes, with a value of the attribute's form; anything else
# stops the generator (a misspelt attribute would otherwise be ignored).

FLAG_ATTRS = ('OPTIONAL', 'nobit', 'ptr', 'secret', 'export')

# Attributes of a built-in type, on its type line or its component line.
BUILTIN_ATTRS = {'rep', 'size', 'check', 'bits'}
# Attributes any type line may carry.
TYPE_ATTRS = {'tag', 'tagmode', 'pdu', 'stem', 'routines', 'copy', 'shape', 'ctxname',
              'ctxtype', 'secret'}
LIST_ATTRS = {'size', 'check', 'elem-rep', 'elem-size', 'elem-check', 'elem-bits', 'elem-ctx'}
COMPONENT_ATTRS = {'tag', 'tagmode', 'OPTIONAL', 'DEFAULT', 'ptr', 'nobit', 'secret', 'ctx'}
PLACEHOLDER_ATTRS = {'pdu', 'name', 'shape', 'copy'}
CHECK_MODES = ('flag', 'always', 'decode', 'encode')
# Built-ins that take a bound (characters, octets or bits).
BOUNDED = {'BIT-STRING', 'OCTET-STRING', 'UTF8String', 'NumericString', 'PrintableString',
           'TeletexString', 'VideotexString', 'IA5String', 'GraphicString', 'VisibleString',
           'GeneralString', 'UniversalString', 'BMPString'}


def check_value_forms(attrs, where):
    """Checks the form of every attribute value given (whatever the declaration)."""
    def bad(key, form):
        raise SchemaError(f'{where}: {key}={attrs[key]} is not {form}')
    for key, val in attrs.items():
        if key.startswith('_') or val is True or key in ('tag', 'tagmode'):
            continue
        base = key[5:] if key.startswith('elem-') else key
        if base in ('pdu', 'size'):
            if not re.fullmatch(r'[1-9]\d*', val):
                bad(key, 'a positive number')
        elif base == 'check':
            if val not in CHECK_MODES:
                bad(key, 'one of ' + ', '.join(CHECK_MODES))
        elif base == 'shape':
            if val not in SHAPES:
                bad(key, 'a copy shape (' + ', '.join(SHAPES) + ')')
        elif base in ('stem', 'copy'):
            if not re.fullmatch(r'\w+', val, re.ASCII):
                bad(key, 'a routine-name stem (letters, digits, _)')
        elif base == 'routines':
            kinds = val.split(',')
            for x in kinds:
                if x not in ROUTINE_KINDS:
                    raise SchemaError(f'{where}: unknown routine kind {x!r} in routines= '
                                      f'(one of {",".join(ROUTINE_KINDS)})')
            if len(set(kinds)) != len(kinds):
                bad(key, 'a list without repeats')
        elif base == 'bits':
            named_bits(val, where)
        elif base == 'rep':
            if val not in REPS:
                bad(key, 'a representation')
        elif base in ('ctx', 'ctxname', 'ctxtype', 'name'):
            if not val:
                bad(key, 'a name')
        elif base == 'tagging':
            if val not in ('explicit', 'implicit'):
                bad(key, 'explicit or implicit')


def check_attrs(attrs, allowed, where, what):
    """Refuses an attribute that the declaration does not take."""
    for key in attrs:
        if key.startswith('_') or key in allowed:
            continue
        text = {'tag': 'a tag', 'tagmode': 'IMPLICIT/EXPLICIT'}.get(key, key if attrs[key] is True
                                                                    else key + '=')
        raise SchemaError(f'{where}: {what} takes no attribute {text}')
    check_value_forms(attrs, where)


def check_builtin_attrs(kind, attrs, where, prefix=''):
    """The built-in attributes (rep, size, check, bits) fit the built-in kind."""
    rep, size = attrs.get(prefix + 'rep'), attrs.get(prefix + 'size')
    if prefix + 'bits' in attrs and kind != 'BIT-STRING':
        raise SchemaError(f'{where}: {prefix}bits= is for a BIT-STRING, not {kind}')
    if size is not None and kind not in BOUNDED:
        raise SchemaError(f'{where}: {kind} takes no {prefix}size=')
    if prefix + 'check' in attrs:
        if size is None:
            raise SchemaError(f'{where}: {prefix}check= without {prefix}size=')
        if rep in ('array', 'fixed'):
            raise SchemaError(f'{where}: {prefix}check= on rep={rep}, which always holds its bound')
    if rep is not None:
        ekind = BUILTINS[kind][0]
        group = ekind
        if ekind == 'kString':
            group = 'kStringWide' if kind in ('BMPString', 'UniversalString') else 'kString8'
        allowed = ALLOWED_REPS.get(group)
        if allowed is None:
            raise SchemaError(f'{where}: {kind} has one representation (no {prefix}rep=)')
        if rep not in allowed:
            raise SchemaError(f'{where}: representation {rep} not allowed for {kind} '
                              f'(one of {", ".join(sorted(allowed))})')
        if rep in ('array', 'fixed') and size is None:
            raise SchemaError(f'{where}: {rep} needs {prefix}size=')


def is_bare_word(token):
    """A word that is neither an attribute nor a tag (a kind or a type name)."""
    return not (token.startswith('[') or '=' in token or token in FLAG_ATTRS
                or token in ('IMPLICIT', 'EXPLICIT'))


def named_bits(text, where):
    """[(name, bit number)] of a bits=a,b(3),... attribute (bits=*: names not given)."""
    out = []
    n = 0
    if text == '*':
        return out
    names, numbers = set(), set()
    for item in text.split(','):
        m = re.fullmatch(r'([A-Za-z][\w-]*)(?:\((\d+)\))?', item)
        if not m:
            raise SchemaError(f'{where}: bad named bit {item!r}')
        if m.group(2) is not None:
            n = int(m.group(2))
        if m.group(1) in names:
            raise SchemaError(f'{where}: named bit {m.group(1)} given twice')
        if n in numbers:
            raise SchemaError(f'{where}: bit number {n} named twice')
        names.add(m.group(1))
        numbers.add(n)
        out.append((m.group(1), n))
        n += 1
    return out


@dataclass
class ParsedSchema:
    """The declarations of the schema files, in order."""
    types: dict = field(default_factory=dict)        # name -> Type
    order: list = field(default_factory=list)        # Types in declaration order
    files: list = field(default_factory=list)        # (path, base name, [Types])
    values: dict = field(default_factory=dict)       # name -> Value
    file_values: dict = field(default_factory=dict)  # base name -> [Value]

    # Parsing ----------------------------------------------------------------
    def parse_file(self, path):
        base = os.path.splitext(os.path.basename(path))[0]
        ftypes = []
        fvalues = []
        self.files.append((path, base, ftypes))
        self.file_values[base] = fvalues
        module = None
        tagging = 'EXPLICIT'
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
                    module = tokens[1]
                    a = parse_attrs(tokens[2:], where)
                    check_attrs(a, {'tagging'}, where, 'module')
                    tagging = a.get('tagging', 'explicit').upper()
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
                    attrs = parse_attrs(tokens[2:], where)
                    self.check_component_attrs(tokens[1], attrs, where)
                    attrs.setdefault('_tagging', tagging)
                    current.members.append(Member(tokens[0], tokens[1], attrs, where))
                    continue
                if head == 'type':
                    if len(tokens) < 3:
                        raise SchemaError(f'{where}: type needs a name and a kind')
                    name, kind = tokens[1], tokens[2]
                    rest = tokens[3:]
                    elem = None
                    if kind in ('SEQUENCE-OF', 'SET-OF'):
                        if not rest:
                            raise SchemaError(f'{where}: {kind} needs an element type')
                        elem = rest[0]
                        rest = rest[1:]
                    attrs = parse_attrs(rest, where)
                    self.check_type_attrs(kind, elem, attrs, where)
                    attrs['_tagging'] = tagging
                    attrs['_module'] = module
                    t = Type(name, kind, attrs, where, base)
                    if elem is not None:
                        eattrs = {k[5:]: v for k, v in attrs.items() if k.startswith('elem-')}
                        eattrs['_tagging'] = tagging
                        t.elem = Member(None, elem, eattrs, where)
                    self.add_type(t, where)
                    ftypes.append(t)
                    if kind in ('SEQUENCE', 'SET', 'CHOICE'):
                        current = t
                    continue
                if head == 'value':
                    if len(tokens) < 4:
                        raise SchemaError(f'{where}: value needs a name, a type and a literal')
                    attrs = parse_attrs(tokens[4:], where)
                    check_attrs(attrs, {'export'}, where, 'a value')
                    v = Value(tokens[1], tokens[2], tokens[3], attrs, where, base)
                    if v.name in self.values:
                        raise SchemaError(f'{where}: value {v.name} declared twice')
                    self.values[v.name] = v
                    fvalues.append(v)
                    continue
                if head == 'placeholder':
                    if len(tokens) < 2 or '=' in tokens[1]:
                        raise SchemaError(f'{where}: placeholder needs a routine-name stem')
                    attrs = parse_attrs(tokens[2:], where)
                    check_attrs(attrs, PLACEHOLDER_ATTRS, where, 'a placeholder')
                    if 'pdu' not in attrs:
                        raise SchemaError(f'{where}: placeholder needs pdu=')
                    attrs['stem'] = tokens[1]
                    attrs['_module'] = module
                    name = attrs.get('name', re.sub(r'^\d+', '', tokens[1]))
                    t = Type(tokens[1], 'PLACEHOLDER', attrs, where, base)
                    t.placeholder = True
                    t.ctxname = name
                    self.add_type(t, where)
                    ftypes.append(t)
                    continue
                raise SchemaError(f'{where}: unknown declaration {head!r}')
        if current is not None:
            raise SchemaError(f'{current.where}: type {current.name} has no end line')

    @staticmethod
    def check_component_attrs(typeref, attrs, where):
        if typeref in BUILTINS:
            check_attrs(attrs, COMPONENT_ATTRS | BUILTIN_ATTRS, where, f'a {typeref} component')
            check_builtin_attrs(typeref, attrs, where)
        else:
            # A named type carries its representation and bounds on its own line.
            check_attrs(attrs, COMPONENT_ATTRS, where, f'a component of type {typeref}')
        if attrs.get('OPTIONAL') and 'DEFAULT' in attrs:
            raise SchemaError(f'{where}: a component is OPTIONAL or has a DEFAULT, not both')

    @staticmethod
    def check_type_attrs(kind, elem, attrs, where):
        if kind in BUILTINS:
            check_attrs(attrs, TYPE_ATTRS | BUILTIN_ATTRS, where, f'a {kind} type')
            check_builtin_attrs(kind, attrs, where)
        elif kind in ('SEQUENCE-OF', 'SET-OF'):
            check_attrs(attrs, TYPE_ATTRS | LIST_ATTRS, where, f'a {kind} type')
            if 'check' in attrs and 'size' not in attrs:
                raise SchemaError(f'{where}: check= without size=')
            if elem in BUILTINS:
                check_builtin_attrs(elem, attrs, where, 'elem-')
            else:
                for k in ('elem-rep', 'elem-size', 'elem-check', 'elem-bits'):
                    if k in attrs:
                        raise SchemaError(f'{where}: {k}= is for a built-in element, not {elem} '
                                          f'(give it on the line of {elem})')
        else:
            what = f'a {kind} type' if kind in CONSTRUCTED else f'an alias of {kind}'
            check_attrs(attrs, TYPE_ATTRS, where, what)
        for k in ('shape', 'copy'):
            if k in attrs and 'pdu' not in attrs:
                raise SchemaError(f'{where}: {k}= is for a PDU (no pdu= given)')

    def add_type(self, t, where):
        if t.name in self.types:
            raise SchemaError(f'{where}: type {t.name} declared twice')
        self.types[t.name] = t
        self.order.append(t)
