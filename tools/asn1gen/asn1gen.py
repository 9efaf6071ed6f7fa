#!/usr/bin/env python3
"""asn1gen: turns the schema files of asn1/schema/ into C++.

For every schema file it writes one header (the value records, with
static_asserts that pin their layout, and the descriptor declarations) and one
source (the constant type descriptors and the thin C wrappers under the
routine names).  It also writes the tables source (the context records
`_context_id`, the PDU tables `_Decoders`, `_Encoders`, `_FreePDU`, the copy
dispatcher and the control table) and the list of exported names.

The generator emits data and wrappers only; every algorithm lives in the
engine (asn1/runtime/engine*.cpp).  Standard library only.

Schema format (one declaration per line, '#' starts a comment):

  module <Name> [tagging=explicit|implicit]
  type <Name> <Kind> [<element type>] [attributes...]
      <component> <type> [attributes...]      (SEQUENCE, SET, CHOICE only)
  end
  placeholder <Stem> pdu=<n> [name=<type name>] [shape=<copy shape>]
  value <name> MATCHING-RULE|ATTRIBUTE|OBJECT-CLASS {field=...} export
                               an information object (asn1/schema/README.md)

Kinds: SEQUENCE SET CHOICE SEQUENCE-OF SET-OF (element type follows), the
built-ins BOOLEAN NULL INTEGER ENUMERATED BIT-STRING OCTET-STRING OID RELATIVE-OID
UTF8String NumericString PrintableString TeletexString VideotexString
IA5String GraphicString VisibleString GeneralString UniversalString BMPString
UTCTime GeneralizedTime ANY OPEN-TYPE, or the name of another type (an alias).

Attributes (type line and component line):
  [n] [APPLICATION n] [PRIVATE n] [UNIVERSAL n]   a tag; IMPLICIT or EXPLICIT
                               after it (default: the module's tagging)
  OPTIONAL, DEFAULT=<value>    presence; the bit is given in order
  nobit                        OPTIONAL held by pointer without presence bit
  ptr                          record held by pointer
  secret                       key material: wiped before release
  rep=<form>                   INTEGER: i32 u16 u32 i64 huge16 huge32;
                               OCTET STRING: len32 len16 len64 fixed;
                               8-bit strings: ptr array len16 len32;
                               BMP/Universal: len16 len32
  size=<n>                     upper bound; check=flag (default: a SIZE
                               constraint, off under decoding flag 0x800),
                               always, decode (always, decoding only) or
                               encode (a SIZE constraint when decoding, always
                               when encoding)
  bits=<a,b(5),...>            named bits of a BIT STRING (numbers count on
                               from 0 or from the one given); bits=* when the
                               names are not known
  pdu=<n> stem=<s> routines=<d,e,f,d_,ed,f_,cp,nD>
  ctx=<type name>              the type name quoted in error messages
"""

import argparse
import os
import re
import shlex
import sys

# ---------------------------------------------------------------------------
# Built-in kinds: engine kind, default representation, universal tag,
# constructed, context kind code, words used as the type name in messages.

BUILTINS = {
    'BOOLEAN': ('kBoolean', 'byte', 1, False, 0, 'BOOLEAN'),
    'NULL': ('kNull', 'byte', 5, False, 6, 'NULL'),
    'INTEGER': ('kInteger', 'i32', 2, False, 1, 'INTEGER'),
    'ENUMERATED': ('kInteger', 'i32', 10, False, 2, 'ENUMERATED'),
    'BIT-STRING': ('kBitString', 'bits', 3, False, 4, 'BIT STRING'),
    'OCTET-STRING': ('kOctetString', 'len32', 4, False, 5, 'OCTET STRING'),
    'OID': ('kObjectId', 'oid', 6, False, 13, 'OBJECT IDENTIFIER'),
    'RELATIVE-OID': ('kObjectId', 'oid', 13, False, 13, 'RELATIVE-OID'),
    'UTF8String': ('kString', 'ptr', 12, False, 12, 'Character String'),
    'NumericString': ('kString', 'ptr', 18, False, 12, 'Character String'),
    'PrintableString': ('kString', 'ptr', 19, False, 12, 'Character String'),
    'TeletexString': ('kString', 'ptr', 20, False, 12, 'Character String'),
    'VideotexString': ('kString', 'ptr', 21, False, 12, 'Character String'),
    'IA5String': ('kString', 'ptr', 22, False, 12, 'Character String'),
    'GraphicString': ('kString', 'ptr', 25, False, 12, 'Character String'),
    'VisibleString': ('kString', 'ptr', 26, False, 12, 'Character String'),
    'GeneralString': ('kString', 'ptr', 27, False, 12, 'Character String'),
    'UniversalString': ('kString', 'len32', 28, False, 12, 'Character String'),
    'BMPString': ('kString', 'len32', 30, False, 12, 'Character String'),
    'UTCTime': ('kUtcTime', 'time', 23, False, 14, 'UTCTime'),
    'GeneralizedTime': ('kGeneralizedTime', 'time', 24, False, 14, 'GeneralizedTime'),
    'ANY': ('kAny', 'any', 0, False, 15, 'ANY'),
    'OPEN-TYPE': ('kOpenType', 'opentype', 0, False, 16, 'OpenType'),
}

CONSTRUCTED = {
    'SEQUENCE': ('kSequence', 16, 7, 'SEQUENCE'),
    'SET': ('kSet', 17, 9, 'SET'),
    'CHOICE': ('kChoice', 0, 11, 'CHOICE'),
    'SEQUENCE-OF': ('kSequenceOf', 16, 8, 'SEQUENCE OF'),
    'SET-OF': ('kSetOf', 17, 10, 'SET OF'),
}

REPS = {
    'byte': 'kByte', 'u16': 'kInt16U', 'i32': 'kInt32', 'u32': 'kInt32U', 'i64': 'kInt64',
    'huge16': 'kHuge16', 'huge32': 'kHuge32', 'len16': 'kLen16', 'len32': 'kLen32',
    'len64': 'kLen64', 'fixed': 'kFixedOctets', 'ptr': 'kTextPtr', 'array': 'kTextArray',
    'bits': 'kBits', 'oid': 'kOid', 'time': 'kTime', 'any': 'kAny', 'opentype': 'kOpenType',
    'record': 'kRecord', 'list': 'kList', 'none': 'kNone',
}

ALLOWED_REPS = {
    'kInteger': {'i32', 'u16', 'u32', 'i64', 'huge16', 'huge32'},
    'kOctetString': {'len32', 'len16', 'len64', 'fixed'},
    'kString8': {'ptr', 'array', 'len16', 'len32'},
    'kStringWide': {'len16', 'len32'},
}

# Copy shapes of the copy dispatcher, by PDU (the test compares them with the
# dispatcher's cases).
SHAPES = ['len16', 'len32', 'bits', 'units16', 'text', 'textarray', 'boolean', 'flat',
          'routine', 'flatlist', 'list', 'record', 'opentype']

CPP_KEYWORDS = set('''alignas alignof and and_eq asm auto bitand bitor bool break case catch
char char8_t char16_t char32_t class compl concept const consteval constexpr constinit
const_cast continue co_await co_return co_yield decltype default delete do double
dynamic_cast else enum explicit export extern false float for friend goto if inline int
long mutable namespace new noexcept not not_eq nullptr operator or or_eq private
protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while xor
xor_eq'''.split())

ROUTINE_KINDS = ['d', 'e', 'f', 'd_', 'ed', 'f_', 'cp', 'nD']


class SchemaError(Exception):
    pass


def cident(name):
    s = re.sub(r'[^0-9A-Za-z_]', '_', name)
    if s[0].isdigit():
        s = '_' + s
    if s in CPP_KEYWORDS:
        s += '_'
    return s


def align_up(v, a):
    return (v + a - 1) // a * a


class Member:
    def __init__(self, name, typeref, attrs, where):
        self.name = name
        self.typeref = typeref
        self.attrs = attrs
        self.where = where
        self.type = None       # resolved Type
        self.bit = -1
        self.offset = 0
        self.ctx_index = None


class Value:
    """A value declaration: a constant of a type (DEFAULT values, exported constants)."""

    def __init__(self, name, typeref, literal, attrs, where, schema):
        self.name = name
        self.typeref = typeref
        self.literal = literal
        self.attrs = attrs
        self.where = where
        self.schema = schema
        self.type = None

    @property
    def exported(self):
        return 'export' in self.attrs

    @property
    def symbol(self):
        return cident(self.name) if self.exported else 'val_' + cident(self.name)


def parse_literal(text, where):
    """Literal syntax: 12, -3, TRUE, FALSE, 1.2.840 (OID), h:0500 (octets),
    s:text (text), @name (a value), {field=literal,...} (a record)."""
    pos = 0

    def parse():
        nonlocal pos
        if text.startswith('{', pos):
            pos += 1
            fields = {}
            while not text.startswith('}', pos):
                eq = text.index('=', pos)
                key = text[pos:eq]
                pos = eq + 1
                fields[key] = parse()
                if text.startswith(',', pos):
                    pos += 1
                elif not text.startswith('}', pos):
                    raise SchemaError(f'{where}: bad record literal {text}')
            pos += 1
            return ('record', fields)
        end = pos
        while end < len(text) and text[end] not in ',}':
            end += 1
        atom = text[pos:end]
        pos = end
        return ('atom', atom)
    try:
        out = parse()
    except ValueError:
        raise SchemaError(f'{where}: bad literal {text}')
    if pos != len(text):
        raise SchemaError(f'{where}: bad literal {text}')
    return out


class Type:
    def __init__(self, name, kind, attrs, where, schema):
        self.name = name
        self.kind = kind            # a key of BUILTINS or CONSTRUCTED, or a type name (alias)
        self.attrs = attrs
        self.where = where
        self.schema = schema
        self.members = []
        self.elem = None            # Member holding the element of a list
        self.placeholder = False
        self.anonymous = False
        self.resolved = False
        self.size = None
        self.align = None
        self.ctx_index = None
        self.tagging = None

    # Attributes -------------------------------------------------------------
    def attr(self, key, default=None):
        return self.attrs.get(key, default)

    @property
    def pdu(self):
        return int(self.attrs.get('pdu', 0))

    @property
    def stem(self):
        # Routine names use the type's C name (hyphens become underscores).
        return self.attrs.get('stem', re.sub(r'[^0-9A-Za-z_]', '_', self.name))

    @property
    def cname(self):
        return cident(self.name)

    @property
    def td(self):
        return 'td_' + cident(self.name)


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


class Schema:
    def __init__(self):
        self.types = {}        # name -> Type
        self.order = []        # Types in declaration order
        self.files = []        # (path, basename, [Types])
        self.builtin_uses = {}  # key -> anonymous Type
        self.values = {}       # name -> Value
        self.file_values = {}  # schema base name -> [Value]
        self.contexts = []     # (name or None, type name, kind)
        self.context_index = {}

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

    # Resolution -------------------------------------------------------------
    def base_kind(self, t):
        """The built-in or constructed kind behind a type (following aliases)."""
        seen = set()
        while t.kind not in BUILTINS and t.kind not in CONSTRUCTED and not t.placeholder:
            if t.name in seen:
                raise SchemaError(f'{t.where}: alias loop at {t.name}')
            seen.add(t.name)
            if t.kind not in self.types:
                raise SchemaError(f'{t.where}: unknown type {t.kind}')
            t = self.types[t.kind]
        return t

    def builtin_type(self, kind, attrs, where):
        """An anonymous type for a built-in used as a component or element."""
        keep = {k: v for k, v in attrs.items()
                if k in ('rep', 'size', 'check', 'bits', 'secret')}
        key = (kind, tuple(sorted((k, str(v)) for k, v in keep.items())))
        t = self.builtin_uses.get(key)
        if t is None:
            t = Type(f'_b{len(self.builtin_uses)}_{kind}', kind, dict(keep), where, None)
            t.anonymous = True
            self.builtin_uses[key] = t
            self.resolve_type(t)
        return t

    def use_type(self, m):
        if m.typeref in BUILTINS:
            return self.builtin_type(m.typeref, m.attrs, m.where)
        if m.typeref in CONSTRUCTED:
            raise SchemaError(f'{m.where}: name the constructed type of {m.name} with a type line')
        t = self.types.get(m.typeref)
        if t is None:
            raise SchemaError(f'{m.where}: unknown type {m.typeref}')
        return t

    def add_context(self, name, tname, kind):
        key = (name, tname, kind)
        idx = self.context_index.get(key)
        if idx is None:
            idx = len(self.contexts)
            self.contexts.append(key)
            self.context_index[key] = idx
        return idx

    @staticmethod
    def apply_tag(base, attrs, where, default_mode):
        """Applies a component's or type's tag to a Tagging (tag, explicit, constructed)."""
        if 'tag' not in attrs:
            return base
        cls, num = attrs['tag']
        if num > 30:
            raise SchemaError(f'{where}: tag numbers above 30 are not supported')
        tag = (cls << 8) | num
        mode = attrs.get('tagmode', default_mode)
        btag, bexp, bcons = base
        if mode == 'IMPLICIT' and btag != 0:
            if bexp:
                return (btag, tag, bcons)
            return (tag, 0, bcons)
        if bexp:
            raise SchemaError(f'{where}: two EXPLICIT tags on one value are not supported')
        return (btag, tag, bcons)

    def resolve_type(self, t):
        if t.resolved:
            return
        t.resolved = True
        a = t.attrs
        if t.placeholder:
            t.ekind, t.rep, t.size, t.align = 'kPlaceholder', 'none', 8, 8
            t.tagging = (0, 0, False)
            t.ctxkind, t.ctxwords = 7, 'SEQUENCE'
            t.ctx_index = self.add_context(t.ctxname, t.ctxwords, t.ctxkind)
            return
        if t.kind in BUILTINS:
            ekind, rep, utag, cons, code, words = BUILTINS[t.kind]
            t.ekind = ekind
            t.rep = a.get('rep', rep)
            group = ekind
            if ekind == 'kString':
                group = 'kStringWide' if t.kind in ('BMPString', 'UniversalString') else 'kString8'
            allowed = ALLOWED_REPS.get(group)
            if allowed is not None and t.rep not in allowed:
                raise SchemaError(f'{t.where}: representation {t.rep} not allowed for {t.kind}')
            if allowed is None and 'rep' in a:
                raise SchemaError(f'{t.where}: {t.kind} has one representation')
            if t.rep in ('array', 'fixed') and 'size' not in a:
                raise SchemaError(f'{t.where}: {t.rep} needs size=')
            t.tagging = self.apply_tag((utag, 0, cons), a, t.where, a.get('_tagging', 'EXPLICIT'))
            t.ctxkind, t.ctxwords = code, words
            t.builtin = t.kind
            self.layout_builtin(t)
        elif t.kind in CONSTRUCTED:
            ekind, utag, code, words = CONSTRUCTED[t.kind]
            t.ekind = ekind
            t.rep = 'list' if t.kind.endswith('-OF') else 'record'
            t.tagging = self.apply_tag((utag, 0, utag != 0), a, t.where,
                                       a.get('_tagging', 'EXPLICIT'))
            t.ctxkind, t.ctxwords = code, words
            t.builtin = None
        else:
            # Alias of another type: the same record and kind, a context of its own.
            target = self.types.get(t.kind)
            if target is None:
                raise SchemaError(f'{t.where}: unknown type {t.kind}')
            self.resolve_type(target)
            t.alias = target
            t.ekind, t.rep = target.ekind, target.rep
            t.tagging = self.apply_tag(target.tagging, a, t.where, a.get('_tagging', 'EXPLICIT'))
            t.ctxkind, t.ctxwords = target.ctxkind, target.ctxwords
            t.builtin = getattr(target, 'builtin', None)
        t.ctx_index = self.add_context(a.get('ctxname', t.name), a.get('ctxtype', t.ctxwords),
                                       t.ctxkind)

    def layout_builtin(self, t):
        rep = t.rep
        n = int(t.attrs.get('size', 0))
        sizes = {'byte': (1, 1), 'u16': (2, 2), 'i32': (4, 4), 'u32': (4, 4), 'i64': (8, 8),
                 'huge16': (16, 8), 'huge32': (16, 8), 'len16': (16, 8), 'len32': (16, 8),
                 'len64': (16, 8), 'ptr': (8, 8), 'bits': (16, 8), 'oid': (16, 8),
                 'time': (18, 2), 'any': (16, 8), 'opentype': (32, 8)}
        if rep == 'array':
            t.size, t.align = n + 1, 1
        elif rep == 'fixed':
            t.size, t.align = align_up(2 + n, 2), 2
        else:
            t.size, t.align = sizes[rep]

    def resolve(self):
        for t in list(self.order):
            self.resolve_type(t)
        for t in list(self.order):
            if t.placeholder:
                continue
            if t.kind in ('SEQUENCE', 'SET', 'CHOICE'):
                if not t.members:
                    raise SchemaError(f'{t.where}: {t.name} has no components')
                bit = 0
                names = set()
                for m in t.members:
                    if m.name in names:
                        raise SchemaError(f'{m.where}: component {m.name} twice')
                    names.add(m.name)
                    m.type = self.use_type(m)
                    self.resolve_type(m.type)
                    m.tagging = self.apply_tag(m.type.tagging, m.attrs, m.where,
                                               m.attrs.get('_tagging', 'EXPLICIT'))
                    opt = m.attrs.get('OPTIONAL') or 'DEFAULT' in m.attrs
                    if t.kind == 'CHOICE' and opt:
                        raise SchemaError(f'{m.where}: an alternative cannot be OPTIONAL')
                    if m.attrs.get('nobit') and not (m.attrs.get('ptr') or m.type.rep == 'ptr'):
                        raise SchemaError(f'{m.where}: nobit needs a pointer (ptr or a text pointer)')
                    if opt and not m.attrs.get('nobit'):
                        m.bit = bit
                        bit += 1
                    tname = m.attrs.get('ctx', m.type.ctxwords if m.type.anonymous else
                                        m.type.name)
                    m.ctx_index = self.add_context(m.name, tname, m.type.ctxkind)
                if bit > 16:
                    raise SchemaError(f'{t.where}: more than 16 OPTIONAL/DEFAULT components')
                t.mask_bytes = 0 if bit == 0 else (1 if bit <= 8 else 2)
                self.check_tags(t)
            elif t.kind in ('SEQUENCE-OF', 'SET-OF'):
                m = t.elem
                m.type = self.use_type(m)
                self.resolve_type(m.type)
                m.tagging = self.apply_tag(m.type.tagging, m.attrs, m.where,
                                           m.attrs.get('_tagging', 'EXPLICIT'))
                tname = t.attrs.get('elem-ctx', m.type.ctxwords if m.type.anonymous else
                                    m.type.name)
                m.ctx_index = self.add_context(None, tname, m.type.ctxkind)
                t.mask_bytes = 0
            else:
                t.mask_bytes = 0
        # Layouts (records may nest: resolve on demand).
        for t in list(self.order):
            self.layout(t, [])
        for v in self.values.values():
            v.cls = v.typeref if v.typeref in OBJECT_CLASSES else None
            if v.cls:
                v.lit = parse_literal(v.literal, v.where)
                self.check_object(v)
                continue
            if v.typeref in BUILTINS:
                v.type = self.builtin_type(v.typeref, {}, v.where)
            elif v.typeref in self.types:
                v.type = self.types[v.typeref]
            else:
                raise SchemaError(f'{v.where}: unknown type {v.typeref}')
            v.lit = parse_literal(v.literal, v.where)
        self.check_pdus()

    def check_object(self, v):
        """Every field of an object literal is one its class has, of a fitting form."""
        kind, fields = v.lit
        if kind != 'record':
            raise SchemaError(f'{v.where}: {v.name}: an object needs a {{field=...}} literal')
        known = {n: k for n, k, _ in OBJECT_CLASSES[v.cls]}
        for name, (lk, val) in fields.items():
            if name not in known:
                raise SchemaError(f'{v.where}: {v.name}: class {v.cls} has no field {name}')
            fk = known[name]
            if lk != 'atom':
                raise SchemaError(f'{v.where}: {v.name}.{name}: a simple literal is needed')
            if fk == 'pdu':
                t = self.types.get(val)
                if t is None or not t.pdu:
                    raise SchemaError(f'{v.where}: {v.name}.{name}: {val} is not a PDU type')
            elif fk == 'flag':
                if val != 'TRUE':
                    raise SchemaError(f'{v.where}: {v.name}.{name}: a flag is given as TRUE')
            elif fk == 'u32':
                if not re.fullmatch(r'\d+', val):
                    raise SchemaError(f'{v.where}: {v.name}.{name}: {val} is not a number')
            elif fk == 'kind':
                if val not in OBJECT_KINDS:
                    raise SchemaError(f'{v.where}: {v.name}.{name}: {val} is not one of '
                                      f'{", ".join(OBJECT_KINDS)}')
            else:
                refs = val.split('|') if fk.startswith('list:') else [val]
                want = fk.split(':', 1)[1] if ':' in fk else None
                for r in refs:
                    ref = self.values.get(r[1:]) if r.startswith('@') else None
                    if ref is None:
                        raise SchemaError(f'{v.where}: {v.name}.{name}: unknown value {r}')
                    if want and ref.typeref != want:
                        raise SchemaError(f'{v.where}: {v.name}.{name}: {r} is not of class {want}')
                    if not want and ref.typeref != 'OID':
                        raise SchemaError(f'{v.where}: {v.name}.{name}: {r} is not an OID value')
        if 'id' not in fields:
            raise SchemaError(f'{v.where}: {v.name}: the object has no id')

    def alt_tags(self, m):
        """Tags by which a component is recognised when read ahead."""
        tag, exp, _ = m.tagging
        if exp:
            return [exp]
        if tag:
            return [tag]
        base = self.base_kind(m.type)
        if base.kind == 'CHOICE':
            out = []
            for a in base.members:
                out.extend(self.alt_tags(a))
            return out
        return [None]   # ANY or open type: any tag

    def check_tags(self, t):
        if t.kind in ('CHOICE', 'SET'):
            seen = {}
            for m in t.members:
                for tag in self.alt_tags(m):
                    if tag is None:
                        raise SchemaError(f'{m.where}: an untagged ANY cannot stand in a {t.kind}')
                    if tag in seen:
                        raise SchemaError(f'{m.where}: tag 0x{tag:04x} also used by {seen[tag]}')
                    seen[tag] = m.name

    def layout(self, t, stack):
        if t.size is not None:
            return
        if t.name in stack:
            raise SchemaError(f'{t.where}: {t.name} contains itself inline')
        stack = stack + [t.name]
        if getattr(t, 'alias', None) is not None:
            self.layout(t.alias, stack)
            t.size, t.align = t.alias.size, t.alias.align
            return
        if t.rep == 'list':
            t.size, t.align = 8, 8
            e = t.elem.type
            self.layout(e, stack)
            t.elem.offset = align_up(8, e.align)
            t.node_size = align_up(t.elem.offset + e.size, max(8, e.align))
            return
        if t.kind in ('SEQUENCE', 'SET'):
            off = t.mask_bytes
            al = max(1, t.mask_bytes)
            for m in t.members:
                if m.attrs.get('ptr'):
                    sz, a = 8, 8
                else:
                    self.layout(m.type, stack) if m.type.rep != 'list' else None
                    if m.type.size is None:
                        self.layout(m.type, stack)
                    sz, a = m.type.size, m.type.align
                off = align_up(off, a)
                m.offset = off
                off += sz
                al = max(al, a)
            t.size, t.align = align_up(off, al), al
            return
        if t.kind == 'CHOICE':
            usize, ual = 0, 1
            for m in t.members:
                if m.attrs.get('ptr'):
                    sz, a = 8, 8
                else:
                    if m.type.size is None:
                        self.layout(m.type, stack)
                    sz, a = m.type.size, m.type.align
                usize, ual = max(usize, sz), max(ual, a)
            uoff = align_up(2, ual)
            for m in t.members:
                m.offset = uoff
            t.union_offset = uoff
            al = max(2, ual)
            t.size, t.align = align_up(uoff + usize, al), al
            return
        raise SchemaError(f'{t.where}: no layout for {t.name}')

    def check_pdus(self):
        pdus = {}
        for t in self.order:
            if t.pdu:
                if t.pdu in pdus:
                    raise SchemaError(f'{t.where}: PDU {t.pdu} also {pdus[t.pdu].name}')
                pdus[t.pdu] = t
        missing = [n for n in range(1, 268) if n not in pdus]
        extra = [n for n in pdus if not 1 <= n <= 267]
        if missing or extra:
            raise SchemaError(f'PDU numbers missing {missing[:10]}... or out of range {extra}')
        self.pdus = pdus

    # Copy shape of a PDU (the dispatcher case it falls under) ---------------
    def shape(self, t):
        if t.placeholder:
            return t.attrs.get('shape', 'record')
        if 'shape' in t.attrs:
            # The dispatcher case the type is filed under, where the
            # structure alone does not tell (the copy is the same).
            return t.attrs['shape']
        b = self.base_kind(t)
        rep = t.rep
        if b.kind in BUILTINS:
            if rep in ('oid', 'huge16') or (rep == 'len16' and b.kind == 'OCTET-STRING'):
                return 'len16'
            if rep == 'len16' and b.kind == 'BMPString':
                return 'units16'
            if rep in ('len32', 'huge32'):
                return 'len32'
            if rep == 'bits':
                return 'bits'
            if rep == 'ptr':
                return 'text'
            if rep == 'array':
                return 'textarray'
            if b.kind in ('BOOLEAN', 'NULL'):
                return 'boolean'
            if rep == 'opentype':
                return 'opentype'
            if rep in ('i32', 'u32', 'u16', 'i64', 'byte', 'time', 'fixed'):
                return 'flat'
            return 'record'
        if 'copy' in t.attrs:
            return 'routine'
        if rep == 'list':
            return 'flatlist' if not self.owns_memory(b.elem.type) else 'list'
        return 'record' if self.owns_memory(b) else 'flat'

    def owns_memory(self, t, seen=None):
        seen = seen or set()
        if t.name in seen:
            return True
        seen = seen | {t.name}
        b = self.base_kind(t)
        if b.kind in BUILTINS:
            return t.rep not in ('byte', 'u16', 'i32', 'u32', 'i64', 'array', 'fixed', 'time')
        if b.rep == 'list':
            return True
        for m in b.members:
            if m.attrs.get('ptr') or self.owns_memory(m.type, seen):
                return True
        return False


# ---------------------------------------------------------------------------
# Emitters

BANNER = ('/* Generated by tools/asn1gen/asn1gen.py from {src}.\n'
          ' * Do not edit: change the schema or the generator. */\n')

C_FIELD = {
    'byte': 'unsigned char', 'u16': 'uint16_t', 'i32': 'int32_t', 'u32': 'uint32_t',
    'i64': 'int64_t', 'huge16': 'Asn1HugeInt16', 'huge32': 'Asn1HugeInt32',
    'bits': 'Asn1Bits', 'oid': 'EncodedOid', 'time': 'TimeValue', 'any': 'Asn1Any',
    'opentype': 'OpenType', 'ptr': 'char *',
}


def c_builtin_type(t):
    """(type text, array suffix) of a built-in field."""
    rep = t.rep
    b = t.builtin
    n = int(t.attrs.get('size', 0))
    if rep in ('len16', 'len32', 'len64'):
        w = rep[3:]
        if b == 'OCTET-STRING':
            return f'Asn1Octets{w}', ''
        if b == 'BMPString':
            return f'Asn1Bmp{w}', ''
        if b == 'UniversalString':
            return f'Asn1Univ{w}', ''
        return f'Asn1Text{w}', ''
    if rep == 'array':
        return 'char', f'[{n + 1}]'
    if rep == 'fixed':
        return f'struct {{ uint16_t length; unsigned char value[{n}]; }}', ''
    return C_FIELD[rep], ''


# Information-object classes that `value` declarations can instantiate.  Each
# field: (schema name, kind, presence bit or 0); kinds: pdu (a type name, held
# as its PDU number), flag (TRUE), u32, kind (abstract/structural/auxiliary),
# obj:<class> (an object, held by pointer to a copy stored beside the
# referring object), list:<class> (objects, a list of nodes), oid (a value).
OBJECT_CLASSES = {
    'MATCHING-RULE': [
        ('AssertionType', 'pdu', 0x80),
        ('id', 'oid', 0),
    ],
    'ATTRIBUTE': [
        ('derivation', 'obj:ATTRIBUTE', 0),
        ('Type', 'pdu', 0x80),
        ('equality-match', 'obj:MATCHING-RULE', 0),
        ('ordering-match', 'obj:MATCHING-RULE', 0),
        ('substrings-match', 'obj:MATCHING-RULE', 0),
        ('single-valued', 'flag', 0x40),
        ('collective', 'flag', 0x20),
        ('no-user-modification', 'flag', 0x10),
        ('usage', 'u32', 0x08),
        ('id', 'oid', 0),
    ],
    'OBJECT-CLASS': [
        ('Superclasses', 'list:OBJECT-CLASS', 0),
        ('kind', 'kind', 0x80),
        ('MandatoryAttributes', 'list:ATTRIBUTE', 0),
        ('OptionalAttributes', 'list:ATTRIBUTE', 0),
        ('id', 'oid', 0),
    ],
}
OBJECT_KINDS = {'abstract': 0, 'structural': 1, 'auxiliary': 2}
# (C type, size, alignment) of each field kind on the target (x86-64).
OBJECT_FIELD_C = {'pdu': ('uint16_t', 2, 2), 'flag': ('uint8_t', 1, 1), 'u32': ('uint32_t', 4, 4),
                  'kind': ('uint32_t', 4, 4), 'oid': ('EncodedOid', 16, 8)}


def object_cname(cls):
    return cident(cls)


def object_field_c(kind):
    if kind.startswith('obj:'):
        return f'const struct {object_cname(kind[4:])} *', 8, 8
    if kind.startswith('list:'):
        return f'const struct {object_cname(kind[5:])}_node *', 8, 8
    return OBJECT_FIELD_C[kind]


def object_layout(cls):
    """[(C field name, C type, offset)], size of the class record."""
    off, out = 1, []   # the presence mask comes first
    for name, kind, _ in OBJECT_CLASSES[cls]:
        ctype, size, align = object_field_c(kind)
        off = align_up(off, align)
        out.append((cident(name), ctype, off))
        off += size
    return out, align_up(off, 8)


class Emitter:
    def __init__(self, schema, outdir):
        self.s = schema
        self.out = outdir

    def field_decl(self, t, fname, pointer=False):
        """C declaration of a field of type t named fname."""
        if pointer:
            return f'struct {t.cname} *{fname};' if t.rep == 'record' else f'{self.ctype(t)} *{fname};'
        if t.anonymous:
            ty, suffix = c_builtin_type(t)
            return f'{ty} {fname}{suffix};'
        return f'{t.cname} {fname};'

    def ctype(self, t):
        if t.anonymous:
            return c_builtin_type(t)[0]
        return t.cname

    def emit_bit_names(self, prefix, attrs, where, lines):
        for name, n in named_bits(attrs.get('bits', '*'), where):
            lines.append(f'#define {prefix}_{cident(name).rstrip("_")} {n}  /* bit number */')

    def emit_record(self, t, lines):
        c = t.cname
        if t.kind == 'BIT-STRING':
            self.emit_bit_names(c, t.attrs, t.where, lines)
        for m in t.members:
            if m.type is not None and m.type.anonymous and m.type.kind == 'BIT-STRING':
                self.emit_bit_names(f'{c}_{cident(m.name).rstrip("_")}', m.attrs, m.where, lines)
        if getattr(t, 'alias', None) is not None:
            lines.append(f'typedef {t.alias.cname} {c};')
            return
        if t.kind in BUILTINS:
            ty, suffix = c_builtin_type(t)
            lines.append(f'typedef {ty} {c}{suffix};')
            return
        if t.rep == 'list':
            # The head type (a pointer to the node) is declared up front, so
            # that records may hold lists of themselves.
            e = t.elem.type
            lines.append(f'struct {c}_node {{')
            lines.append(f'  struct {c}_node *next;')
            lines.append('  ' + self.field_decl(e, 'value'))
            lines.append('};')
            return
        lines.append(f'typedef struct {c} {{')
        if t.mask_bytes:
            lines.append(f'  uint{8 * t.mask_bytes}_t bit_mask;')
        if t.kind == 'CHOICE':
            lines.append('  uint16_t choice;')
            lines.append('  union {')
            for m in t.members:
                lines.append('    ' + self.field_decl(m.type, cident(m.name), bool(m.attrs.get('ptr'))))
            lines.append('  } u;')
        else:
            for m in t.members:
                lines.append('  ' + self.field_decl(m.type, cident(m.name), bool(m.attrs.get('ptr'))))
        lines.append(f'}} {c};')
        if t.kind == 'CHOICE':
            for i, m in enumerate(t.members, 1):
                lines.append(f'#define {c}_{cident(m.name).rstrip("_")}_chosen {i}')
        elif t.mask_bytes:
            for m in t.members:
                if m.bit >= 0:
                    v = 1 << (8 * t.mask_bytes - 1 - m.bit)
                    lines.append(f'#define {c}_{cident(m.name).rstrip("_")}_present 0x{v:x}')

    def record_order(self, types):
        """Named types of a file in an order where each record follows what it holds inline."""
        done, out = set(), []

        def visit(t):
            if t.name in done or t.anonymous or t.placeholder:
                return
            done.add(t.name)
            deps = []
            if getattr(t, 'alias', None) is not None:
                deps = [t.alias]
            elif t.rep == 'list':
                deps = [t.elem.type]
            elif t.kind in ('SEQUENCE', 'SET', 'CHOICE'):
                deps = [m.type for m in t.members
                        if not m.attrs.get('ptr') and m.type.rep != 'list']
            for d in deps:
                if d.schema == t.schema:
                    visit(d)
            out.append(t)
        for t in types:
            visit(t)
        return out

    def file_deps(self, types, base):
        deps = set()
        for t in types:
            refs = []
            if getattr(t, 'alias', None) is not None:
                refs.append(t.alias)
            if t.elem is not None:
                refs.append(t.elem.type)
            refs.extend(m.type for m in t.members)
            for r in refs:
                if r.schema and r.schema != base:
                    deps.add(r.schema)
        return sorted(deps)

    def emit_header(self, path, base, types):
        guard = f'MORV_ASN1_TYPES_{cident(base).upper()}_H'
        L = [BANNER.format(src=os.path.basename(path)).rstrip('\n')]
        L.append(f'#ifndef {guard}\n#define {guard}\n')
        L.append('#include <stddef.h>\n#include <stdint.h>\n')
        L.append('#include "asn1/engine.h"')
        for d in self.file_deps(types, base):
            L.append(f'#include "asn1/types/{d}.h"')
        L.append('')
        L.append('#ifdef __cplusplus\nextern "C" {\n#endif\n')
        # Forward declarations so that records may point at each other.
        for t in types:
            if t.kind in ('SEQUENCE', 'SET', 'CHOICE'):
                L.append(f'struct {t.cname};')
            if t.kind in ('SEQUENCE-OF', 'SET-OF'):
                L.append(f'typedef struct {t.cname}_node {t.cname}_node;')
                L.append(f'typedef {t.cname}_node *{t.cname};')
        L.append('')
        for t in self.record_order(types):
            if t.pdu:
                L.append(f'/* {t.name}: PDU {t.pdu}. */')
            else:
                L.append(f'/* {t.name}. */')
            self.emit_record(t, L)
            L.append('')
        for t in types:
            if t.pdu and not t.placeholder:
                L.append(f'#define PDU_{t.cname} {t.pdu}')
        L.append('')
        self.emit_values(base, L, header=True)
        # Routine declarations.
        for t in types:
            for r in self.routines(t):
                L.append(self.routine_proto(t, r) + ';')
        L.append('\n#ifdef __cplusplus\n}  /* extern "C" */\n\nnamespace asn1::types {')
        for t in types:
            if not t.anonymous:
                L.append(f'extern const asn1::engine::TypeDesc {t.td};')
            if t.kind in ('SEQUENCE', 'SET', 'CHOICE') and not t.placeholder:
                L.append(f'extern const asn1::engine::Member mb_{t.cname}[{len(t.members)}];')
            if t.kind in ('SEQUENCE-OF', 'SET-OF'):
                L.append(f'extern const asn1::engine::Member el_{t.cname};')
        for v in self.s.file_values.get(base, []):
            if not v.exported and not v.cls:
                L.append(f'extern const {self.ctype(v.type)} {v.symbol};')
        L.append('}  // namespace asn1::types\n#endif\n')
        L.append(f'#endif  /* {guard} */')
        with open(os.path.join(self.out, 'asn1', 'types', base + '.h'), 'w') as f:
            f.write('\n'.join(L) + '\n')

    def routines(self, t):
        if t.placeholder:
            return ['d', 'e', 'f']
        r = t.attrs.get('routines')
        if r is None:
            r = 'd,e,f' if t.pdu else ''
        out = [x for x in r.split(',') if x]
        for x in out:
            if x not in ROUTINE_KINDS:
                raise SchemaError(f'{t.where}: unknown routine kind {x}')
        if t.pdu:
            for x in ('d', 'e', 'f'):
                if x not in out:
                    raise SchemaError(f'{t.where}: PDU {t.name} needs routine {x}')
        if 'nD' in out and self.s.base_kind(t).kind not in ('SEQUENCE', 'SET', 'CHOICE'):
            raise SchemaError(f'{t.where}: nD is for structured types')
        return out

    @staticmethod
    def routine_name(t, r):
        return f'_{r}{t.stem}'

    def routine_proto(self, t, r):
        n = self.routine_name(t, r)
        if len(n) > 31:
            raise SchemaError(f'{t.where}: routine name {n} longer than 31 characters: give stem=')
        return {
            'd': f'void *{n}(Asn1World *world)',
            'd_': f'void {n}(Asn1World *world, const unsigned char **cursor, int64_t *left, '
                  f'int64_t length, uint32_t tag, void *record)',
            'e': f'void {n}(Asn1World *world, void *value, unsigned char **output, '
                 f'int64_t *output_length, uint32_t flags)',
            'ed': f'uint64_t {n}(Asn1World *world, unsigned char **cursor, int64_t *free_octets, '
                  f'const void *value)',
            'f': f'void {n}(Asn1World *world, void *value)',
            'f_': f'void {n}(Asn1World *world, void *value)',
            'cp': f'void *{n}(Asn1World *world, const void *source, void *destination)',
            'nD': f'int {n}(Asn1World *world, const void *value, const void *default_value)',
        }[r]

    def routine_body(self, t, r):
        td = f'asn1::types::{t.td}'
        return {
            'd': f'return asn1::engine::decode_pdu(world, {td});',
            'd_': f'asn1::engine::decode_inner(world, cursor, left, length, tag, record, {td});',
            'e': f'asn1::engine::encode_pdu(world, {td}, value, output, output_length, flags);',
            'ed': f'return static_cast<uint64_t>(asn1::engine::encode_inner(world, cursor, '
                  f'free_octets, value, {td}));',
            'f': f'asn1::engine::free_pdu(world, {td}, value);',
            'f_': f'asn1::engine::free_inner(world, {td}, value);',
            'cp': f'return asn1::engine::copy_value(world, {td}, source, destination);',
            'nD': f'return asn1::engine::not_default(world, {td}, value, default_value);',
        }[r]

    # Descriptors ------------------------------------------------------------
    def tagging_text(self, tg):
        tag, exp, cons = tg
        return f'{{0x{tag:04x}u, 0x{exp:04x}u, {"true" if cons else "false"}}}'

    def desc_fields(self, t):
        a = t.attrs
        bound = int(a.get('size', 0))
        if t.rep in ('array', 'fixed'):
            bmode = 'kAlways'
        elif bound:
            bmode = {'always': 'kAlways', 'decode': 'kDecodeAlways',
                     'encode': 'kEncodeAlways'}.get(a.get('check'),
                                                                       'kConstraint')
        else:
            bmode = 'kNone'
        sk = 'kOctets8'
        if getattr(t, 'builtin', None) == 'BMPString':
            sk = 'kBmp'
        elif getattr(t, 'builtin', None) == 'UniversalString':
            sk = 'kUniversal'
        elif getattr(t, 'builtin', None) == 'UTF8String':
            sk = 'kUtf8'
        flags = []
        if 'bits' in a:
            flags.append('asn1::engine::kNamedBits')
        if getattr(t, 'builtin', None) == 'ENUMERATED':
            flags.append('asn1::engine::kEnumerated')
        if getattr(t, 'builtin', None) == 'RELATIVE-OID':
            flags.append('asn1::engine::kRelativeOid')
        if a.get('secret'):
            flags.append('asn1::engine::kSensitiveType')
        return bound, bmode, sk, ' | '.join(flags) or '0'

    def member_text(self, owner_c, m, in_node=False):
        flags = []
        if m.attrs.get('OPTIONAL'):
            flags.append('asn1::engine::kOptional')
        if 'DEFAULT' in m.attrs:
            flags.append('asn1::engine::kDefault')
        if m.attrs.get('ptr'):
            flags.append('asn1::engine::kPointer')
        if m.attrs.get('secret'):
            flags.append('asn1::engine::kSensitive')
        if m.attrs.get('nobit'):
            flags.append('asn1::engine::kNoBit')
        if in_node:
            off = f'offsetof({owner_c}_node, value)'
        elif m.name is None:
            off = '0'
        else:
            base = 'u.' if getattr(m, '_choice', False) else ''
            off = f'offsetof({owner_c}, {base}{cident(m.name)})'
        dflt = f'&{m._default_sym}' if getattr(m, '_default_sym', None) else 'nullptr'
        return (f'{{&_context_id[{m.ctx_index}], {off}, &{self.tdref(m.type)}, '
                f'{self.tagging_text(m.tagging)}, {" | ".join(flags) or "0"}, {m.bit}, {dflt}}}')

    def tdref(self, t):
        return f'asn1::types::{t.td}'

    def default_value(self, t, m):
        """A C definition of the DEFAULT value of component m, or None."""
        v = m.attrs.get('DEFAULT')
        if v is None:
            return None
        if v.startswith('@'):
            ref = self.s.values.get(v[1:])
            if ref is None:
                raise SchemaError(f'{m.where}: unknown value {v}')
            if self.s.base_kind(ref.type) is not self.s.base_kind(m.type):
                raise SchemaError(f'{m.where}: value {v} is not of the component\'s type')
            m._default_sym = self.value_ref(ref)
            return None
        sym = f'dflt_{t.cname}_{cident(m.name)}'
        m._default_sym = sym
        pre = []
        init = self.render(m.type, parse_literal(v, m.where), sym, pre, m.where)
        return '\n'.join(pre + [f'const {self.ctype(m.type)} {sym} = {init};'])

    @staticmethod
    def value_ref(v):
        return f'::{v.symbol}' if v.exported else f'asn1::types::{v.symbol}'

    @staticmethod
    def c_string(data):
        out = []
        for b in data:
            ch = chr(b)
            if ch in '"\\?':
                out.append('\\' + ch)
            elif 32 <= b < 127:
                out.append(ch)
            else:
                out.append(f'\\{b:03o}')
        return '"' + ''.join(out) + '"'

    def render(self, ty, lit, sym, pre, where):
        """Aggregate initializer of a value of type ty; arrays it points at go to pre."""
        kind, val = lit
        if kind == 'atom' and val.startswith('@'):
            ref = self.s.values.get(val[1:])
            if ref is None:
                raise SchemaError(f'{where}: unknown value {val}')
            return self.render(ref.type, ref.lit, sym, pre, where)
        b = self.s.base_kind(ty)
        rep = ty.rep
        if b.kind in ('SEQUENCE', 'SET'):
            if kind != 'record':
                raise SchemaError(f'{where}: {ty.name} needs a record literal')
            parts, mask = [], 0
            names = {m.name for m in b.members}
            for k in val:
                if k not in names:
                    raise SchemaError(f'{where}: {ty.name} has no component {k}')
            for m in b.members:
                if m.name in val:
                    if m.attrs.get('ptr'):
                        raise SchemaError(f'{where}: pointer-held {m.name} in a literal')
                    parts.append(self.render(m.type, val[m.name], f'{sym}_{cident(m.name)}', pre,
                                             where))
                    if m.bit >= 0:
                        mask |= 1 << (8 * b.mask_bytes - 1 - m.bit)
                else:
                    if not (m.attrs.get('OPTIONAL') or 'DEFAULT' in m.attrs):
                        raise SchemaError(f'{where}: {ty.name}.{m.name} missing')
                    parts.append('{}')
            if b.mask_bytes:
                parts.insert(0, f'0x{mask:x}')
            return '{' + ', '.join(parts) + '}'
        if rep == 'list':
            if kind == 'record' and not val:
                return 'nullptr'
            raise SchemaError(f'{where}: only an empty list literal {{}} is supported')
        if kind != 'atom':
            raise SchemaError(f'{where}: {ty.name} needs a simple literal')
        try:
            if rep == 'byte':
                return {'TRUE': '1', 'FALSE': '0'}[val] if val in ('TRUE', 'FALSE') else str(
                    int(val, 0))
            if rep in ('u16', 'i32', 'u32', 'i64'):
                return str(int(val, 0))
        except ValueError:
            raise SchemaError(f'{where}: literal {val} does not fit {ty.name}')
        if rep == 'oid':
            octs = self.oid_octets(val, where)
            pre.append(f'unsigned char {sym}_octets[] = {{{", ".join(f"0x{x:02x}" for x in octs)}}};')
            return f'{{{len(octs)}, {sym}_octets}}'
        if val.startswith('h:'):
            data = bytes.fromhex(val[2:])
        elif val.startswith('s:'):
            data = val[2:].encode('utf-8')
        else:
            raise SchemaError(f'{where}: literal {val} does not fit {ty.name}')
        if rep == 'ptr':
            return f'const_cast<char *>({self.c_string(data)})'
        if rep == 'array':
            if len(data) > int(ty.attrs['size']):
                raise SchemaError(f'{where}: literal longer than the bound')
            return self.c_string(data)
        if rep in ('len16', 'len32', 'len64', 'huge16', 'huge32', 'any', 'bits'):
            if getattr(ty, 'builtin', None) in ('BMPString', 'UniversalString'):
                raise SchemaError(f'{where}: wide string literals are not supported')
            text = getattr(ty, 'builtin', None) not in ('OCTET-STRING', 'ANY', 'INTEGER',
                                                        'ENUMERATED', 'BIT-STRING')
            ctype = 'char' if text else 'unsigned char'
            if not data:
                return '{0, nullptr}'
            arr = ', '.join(f'0x{x:02x}' for x in data)
            pre.append(f'{ctype} {sym}_octets[] = {{{arr}}};')
            n = len(data) * 8 if rep == 'bits' else len(data)
            return f'{{{n}, {sym}_octets}}'
        raise SchemaError(f'{where}: no literal form for {ty.name}')

    def emit_object_classes(self, L):
        """The C records of the information-object classes (pinned by static_assert)."""
        L.append('/* Information objects: a presence mask first (bits of the fields an object')
        L.append(' * may leave out), objects referred to by pointer, sets of objects as lists. */')
        for cls in OBJECT_CLASSES:
            c = object_cname(cls)
            L.append(f'struct {c};')
            L.append(f'typedef struct {c}_node {{ const struct {c}_node *next; '
                     f'const struct {c} *value; }} {c}_node;')
        for cls, fields in OBJECT_CLASSES.items():
            c = object_cname(cls)
            L.append(f'typedef struct {c} {{')
            L.append('  uint8_t bit_mask;')
            for name, kind, _ in fields:
                ctype = object_field_c(kind)[0]
                sep = '' if ctype.endswith('*') else ' '
                L.append(f'  {ctype}{sep}{cident(name)};')
            L.append(f'}} {c};')
            for name, kind, bit in fields:
                if bit:
                    L.append(f'#define {c}_{cident(name)}_present 0x{bit:02x}')
        L.append('')

    def emit_object_asserts(self, L):
        for cls in OBJECT_CLASSES:
            c = object_cname(cls)
            layout, size = object_layout(cls)
            L.append(f'static_assert(sizeof({c}) == {size}, "record layout of {cls} changed");')
            for fname, _, off in layout:
                L.append(f'static_assert(offsetof({c}, {fname}) == {off}, '
                         f'"layout of {cls}.{fname} changed");')
            L.append(f'static_assert(sizeof({c}_node) == 16, "node layout of {cls} changed");')

    def render_object(self, v, sym, pre):
        """Designated initializer of object v; the objects it refers to are stored
        as copies (with their own copies) in pre, before it."""
        _, fields = v.lit
        mask, parts = 0, []
        for name, kind, bit in OBJECT_CLASSES[v.cls]:
            c = cident(name)
            if name not in fields:
                continue
            val = fields[name][1]
            if bit:
                mask |= bit
            if kind == 'pdu':
                parts.append(f'.{c} = {self.s.types[val].pdu}')
            elif kind == 'flag':
                parts.append(f'.{c} = 1')
            elif kind == 'u32':
                parts.append(f'.{c} = {int(val)}')
            elif kind == 'kind':
                parts.append(f'.{c} = {OBJECT_KINDS[val]}')
            elif kind == 'oid':
                parts.append(f'.{c} = ' + self.render(self.s.values[val[1:]].type,
                                                      self.s.values[val[1:]].lit,
                                                      f'{sym}_{c}', pre, v.where))
            elif kind.startswith('obj:'):
                ref = self.s.values[val[1:]]
                copy = f'{sym}_{c}'
                init = self.render_object(ref, copy, pre)
                pre.append(f'const {object_cname(ref.cls)} {copy} = {init};')
                parts.append(f'.{c} = &{copy}')
            else:
                cc = object_cname(kind[5:])
                refs = val.split('|')
                nxt = 'nullptr'
                for i in reversed(range(len(refs))):
                    ref = self.s.values[refs[i][1:]]
                    copy = f'{sym}_{c}{i}'
                    init = self.render_object(ref, copy, pre)
                    pre.append(f'const {cc} {copy} = {init};')
                    pre.append(f'const {cc}_node {copy}_node = {{{nxt}, &{copy}}};')
                    nxt = f'&{copy}_node'
                parts.append(f'.{c} = {nxt}')
        return '{' + ', '.join([f'.bit_mask = 0x{mask:02x}'] + parts) + '}'

    def emit_values(self, base, L, header):
        values = self.s.file_values.get(base, [])
        if any(v.cls for v in values):
            if header:
                self.emit_object_classes(L)
            else:
                self.emit_object_asserts(L)
        for v in values:
            if v.cls:
                c = object_cname(v.cls)
                if header:
                    L.append(f'extern const {c} {v.symbol};')
                    continue
                pre = []
                init = self.render_object(v, v.symbol, pre)
                L.append('namespace {\n' + '\n'.join(pre) + '\n}' if pre else '')
                L.append(f'extern "C" MORV_EXPORT const {c} {v.symbol} = {init};')
                continue
            ctype = self.ctype(v.type)
            if header:
                if v.exported:
                    L.append(f'extern const {ctype} {v.symbol};')
                continue
            pre = []
            init = self.render(v.type, v.lit, v.symbol, pre, v.where)
            if pre:
                L.append('namespace {\n' + '\n'.join(pre) + '\n}')
            if v.exported:
                L.append(f'extern "C" MORV_EXPORT const {ctype} {v.symbol} = {init};')
            else:
                L.append(f'namespace asn1::types {{\nconst {ctype} {v.symbol} = {init};\n}}')

    @staticmethod
    def oid_octets(text, where):
        arcs = [int(x) for x in text.split('.')]
        if len(arcs) < 2:
            raise SchemaError(f'{where}: bad OID {text}')
        vals = [arcs[0] * 40 + arcs[1]] + arcs[2:]
        out = []
        for v in vals:
            b = [v & 0x7F]
            v >>= 7
            while v:
                b.append(0x80 | (v & 0x7F))
                v >>= 7
            out.extend(reversed(b))
        return out

    def emit_desc(self, t, L):
        c = t.cname
        bound, bmode, sk, flags = self.desc_fields(t)
        members, mcount, element, node = 'nullptr', 0, 'nullptr', 0
        size = f'sizeof({c})' if not t.anonymous else str(t.size)
        if t.placeholder:
            size = '0'
        base = t.alias if getattr(t, 'alias', None) is not None else t
        if base.kind in ('SEQUENCE', 'SET', 'CHOICE'):
            for m in base.members:
                m._choice = base.kind == 'CHOICE'
            if base is t:
                for m in t.members:
                    d = self.default_value(t, m)
                    if d:
                        L.append('namespace {\n' + d + '\n}')
                L.append(f'constexpr asn1::engine::Member mb_{c}[] = {{')
                for m in t.members:
                    L.append('    ' + self.member_text(c, m) + ',')
                L.append('};')
            members, mcount = f'mb_{base.cname}', len(base.members)
        if base.rep == 'list':
            if base is t:
                L.append(f'constexpr asn1::engine::Member el_{c} = '
                         + self.member_text(c, t.elem, in_node=True) + ';')
            element, node = f'&el_{base.cname}', f'sizeof({base.cname}_node)'
        L.append(f'constexpr asn1::engine::TypeDesc {t.td} = {{')
        L.append(f'    asn1::engine::Kind::{base.ekind if not t.placeholder else "kPlaceholder"}, '
                 f'asn1::engine::Rep::{REPS[t.rep]}, asn1::engine::StringKind::{sk}, '
                 f'asn1::engine::BoundMode::{bmode}, {flags}, {getattr(base, "mask_bytes", 0)},')
        L.append(f'    {self.tagging_text(t.tagging)}, {t.pdu}, &_context_id[{t.ctx_index}], '
                 f'"{t.attrs.get("ctxname", getattr(t, "ctxname", t.name))}",')
        L.append(f'    {size}, {bound}, {members}, {mcount}, {element}, {node}}};')

    def emit_asserts(self, t, L):
        if t.anonymous or t.placeholder:
            return
        c = t.cname
        L.append(f'static_assert(sizeof({c}) == {t.size}, "record layout of {t.name} changed");')
        if t.kind in ('SEQUENCE', 'SET') and getattr(t, 'alias', None) is None:
            for m in t.members:
                L.append(f'static_assert(offsetof({c}, {cident(m.name)}) == {m.offset}, '
                         f'"layout of {t.name}.{m.name} changed");')
        if t.kind == 'CHOICE':
            L.append(f'static_assert(offsetof({c}, u) == {t.union_offset}, '
                     f'"layout of {t.name} changed");')
        if t.rep == 'list' and getattr(t, 'alias', None) is None:
            L.append(f'static_assert(sizeof({c}_node) == {t.node_size}, '
                     f'"node layout of {t.name} changed");')

    def emit_source(self, path, base, types, anon):
        L = [BANNER.format(src=os.path.basename(path)).rstrip('\n')]
        L.append(f'#include "asn1/types/{base}.h"\n')
        L.append('#include "asn1/types/asn1_tables.h"\n')
        for t in types:
            self.emit_asserts(t, L)
        self.emit_values(base, L, header=False)
        L.append('\nnamespace asn1::types {\n')
        for t in anon:
            self.emit_desc(t, L)
        for t in types:
            self.emit_desc(t, L)
            L.append('')
        L.append('}  // namespace asn1::types\n')
        for t in types:
            for r in self.routines(t):
                L.append(f'extern "C" MORV_EXPORT {self.routine_proto(t, r)} {{')
                L.append(f'  {self.routine_body(t, r)}')
                L.append('}')
        with open(os.path.join(self.out, 'asn1', 'types', base + '.cpp'), 'w') as f:
            f.write('\n'.join(L) + '\n')

    # Tables -----------------------------------------------------------------
    def emit_tables(self, sources):
        s = self.s
        L = [BANNER.format(src=', '.join(sources)).rstrip('\n')]
        L.append('#ifndef MORV_ASN1_TYPES_ASN1_TABLES_H\n#define MORV_ASN1_TYPES_ASN1_TABLES_H\n')
        L.append('#include "asn1/engine.h"\n')
        L.append('#ifdef __cplusplus\nextern "C" {\n#endif')
        L.append(f'/* Context records of every PDU, component and list element. */')
        L.append(f'extern const ContextRecord _context_id[{len(s.contexts)}];')
        L.append('#ifdef __cplusplus\n}\n#endif')
        L.append('\n#ifdef __cplusplus\nnamespace asn1::types {')
        L.append('// Descriptor of every PDU, by number (slot n - 1; the last slot null).')
        L.append('extern const asn1::engine::TypeDesc *const kPduTypes[268];')
        L.append('// Copy shape of every PDU, by number (slot n - 1).')
        L.append('extern const char *const kCopyShapes[268];')
        L.append('// Built-in descriptors.')
        for t in s.builtin_uses.values():
            L.append(f'extern const asn1::engine::TypeDesc {t.td};')
        L.append('}  // namespace asn1::types\n#endif')
        L.append('\n#endif')
        with open(os.path.join(self.out, 'asn1', 'types', 'asn1_tables.h'), 'w') as f:
            f.write('\n'.join(L) + '\n')

        L = [BANNER.format(src=', '.join(sources)).rstrip('\n')]
        L.append('#include "asn1/types/asn1_tables.h"')
        for _, base, _ in s.files:
            L.append(f'#include "asn1/types/{base}.h"')
        L.append('')
        L.append(f'extern "C" MORV_EXPORT const ContextRecord _context_id[{len(s.contexts)}] = {{')
        for name, tname, kind in s.contexts:
            n = f'"{name}"' if name is not None else 'nullptr'
            L.append(f'    {{{n}, "{tname}", {kind}}},')
        L.append('};\n')
        L.append('namespace asn1::types {\n')
        L.append('const asn1::engine::TypeDesc *const kPduTypes[268] = {')
        for n in range(1, 268):
            L.append(f'    &{s.pdus[n].td},')
        L.append('    nullptr};\n')
        L.append('const char *const kCopyShapes[268] = {')
        for n in range(1, 268):
            L.append(f'    "{s.shape(s.pdus[n])}",')
        L.append('    nullptr};\n')
        L.append('}  // namespace asn1::types\n')
        with open(os.path.join(self.out, 'asn1', 'types', 'asn1_tables.cpp'), 'w') as f:
            f.write('\n'.join(L) + '\n')

    def emit_control(self, sources):
        """PDU tables, copy dispatcher, generated initialiser and control table."""
        s = self.s
        L = [BANNER.format(src=', '.join(sources)).rstrip('\n')]
        L.append('#include "asn1/types/asn1_tables.h"')
        for _, base, _ in s.files:
            L.append(f'#include "asn1/types/{base}.h"')
        L.append('#include "asn1/runtime.h"\n#include "asn1/values.h"\n')
        for tbl, r, ty in (('_Decoders', 'd', 'Asn1PduDecoder'), ('_Encoders', 'e', 'Asn1PduEncoder'),
                           ('_FreePDU', 'f', 'Asn1PduFree')):
            L.append(f'extern "C" MORV_EXPORT const {ty} {tbl}[ASN1_PDU_TABLE_SLOTS] = {{')
            for n in range(1, 268):
                L.append(f'    &{self.routine_name(s.pdus[n], r)},')
            L.append('    nullptr};\n')
        L.append('// The copy dispatcher: one case per PDU, each copying by its descriptor.')
        L.append('extern "C" MORV_EXPORT int _CPInformationFramework(Asn1World *world, int pdu, '
                 'void *source, void **destination) {')
        L.append('  if (pdu < 1 || pdu > ASN1_PDU_COUNT) {\n    if (destination != nullptr) '
                 '*destination = nullptr;\n    return 3;\n  }')
        L.append('  return asn1::engine::copy_pdu(world, *asn1::types::kPduTypes[pdu - 1], source, '
                 'destination);\n}\n')
        X = 'extern "C" MORV_EXPORT'
        L.append('// Generated rules: BER (bit 0) and DER (bit 3) only.')
        L.append(f'{X} const uint8_t _privateFlags[2] = {{0x09, 0x00}};\n')
        L.append(f'{X} int _asn1init_pkix1(Asn1World *world) {{')
        L.append('  _asn1_run_on_X86_64_MACOSX_64_BIT();')
        L.append('  asn1PrivateSetMoreFlags(world, 12, _privateFlags);')
        L.append('  asn1LinkBer(world);')
        L.append('  world->worldFlags |= ASN1_WORLD_DER_SUPPORT;')
        L.append('  const int rc = asn1SetEncodingRules(world, ASN1_RULES_DER);')
        L.append('  asn1InitXAPIentries(world, &_asn1_xapi_entries);')
        L.append('  return rc;\n}\n')
        L.append(f'{X} const XApiEntries _asn1_xapi_entries = {{')
        L.append('    0x1f, &_CPInformationFramework, nullptr, nullptr, nullptr, 2, {0, 0, 0, 0}, 0, '
                 '{0, 0}};\n')
        L.append(f'{X} const ControlTable _entry_points = {{')
        L.append('    &_asn1init_pkix1, &_emInformationFramework, &_dmInformationFramework,')
        L.append('    &_fmInformationFramework, ASN1_RUNTIME_VERSION, {0, 0}, 0, {0, 0, 0, 0}};\n')
        L.append(f'{X} const ControlTable *const pkix1 = &_entry_points;')
        with open(os.path.join(self.out, 'asn1', 'types', 'asn1_control.cpp'), 'w') as f:
            f.write('\n'.join(L) + '\n')

    def table_entry(self, t, r):
        if r == 'f':
            # The free dispatcher passes the table and the slot as well.
            return f'&{self.routine_name(t, r)}'
        return f'&{self.routine_name(t, r)}'

    def exports(self, path):
        names = ['_context_id', '_Decoders', '_Encoders', '_FreePDU', '_CPInformationFramework',
                 '_entry_points', '_asn1_xapi_entries', '_privateFlags', '_asn1init_pkix1']
        for t in self.s.order:
            for r in self.routines(t):
                names.append(self.routine_name(t, r))
        for v in self.s.values.values():
            if v.exported:
                names.append(v.symbol)
        with open(path, 'w') as f:
            f.write('# Generated by tools/asn1gen/asn1gen.py: names of the generated codecs.\n')
            f.write('\n'.join(names) + '\n')


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--out', required=True, help='output folder (build tree)')
    ap.add_argument('--exports', help='file to write the exported names into')
    ap.add_argument('--allow-partial', action='store_true',
                    help='do not require PDUs 1..267 (test schemas)')
    ap.add_argument('schemas', nargs='+')
    args = ap.parse_args(argv)
    s = Schema()
    try:
        for p in args.schemas:
            s.parse_file(p)
        if args.allow_partial:
            # Test schemas: every PDU number without a type gets a placeholder.
            have = {t.pdu for t in s.order if t.pdu}
            path, base, ftypes = s.files[-1]
            for n in range(1, 268):
                if n not in have:
                    t = Type(f'Unused{n}', 'PLACEHOLDER', {'stem': f'Unused{n}', 'pdu': str(n)},
                             path, base)
                    t.placeholder = True
                    t.ctxname = t.name
                    s.add_type(t, path)
                    ftypes.append(t)
        s.resolve()
        os.makedirs(os.path.join(args.out, 'asn1', 'types'), exist_ok=True)
        e = Emitter(s, args.out)
        anon = list(s.builtin_uses.values())
        for i, (path, base, types) in enumerate(s.files):
            e.emit_header(path, base, types)
            e.emit_source(path, base, types, anon if i == 0 else [])
        srcs = [os.path.basename(p) for p in args.schemas]
        e.emit_tables(srcs)
        e.emit_control(srcs)
        if args.exports:
            e.exports(args.exports)
    except SchemaError as err:
        # file:line: message, as compilers write it, so that editors find the line.
        print(f'{err}', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
