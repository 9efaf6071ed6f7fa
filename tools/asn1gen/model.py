"""Records of a parsed schema and the facts the stages share.

The parse stage fills the records from the schema text (each attribute of a
line a typed field of its record); the resolve stage completes them (kinds,
tags, layouts, contexts); the emit stage reads them.
"""

import re
from dataclasses import KW_ONLY, dataclass, field, fields
from enum import Enum
from typing import NamedTuple, Optional


class Rep(Enum):
    """How a value is held in its record (the schema's rep= word, the engine's Rep)."""
    BYTE = 'byte', 'kByte'
    U16 = 'u16', 'kInt16U'
    I32 = 'i32', 'kInt32'
    U32 = 'u32', 'kInt32U'
    I64 = 'i64', 'kInt64'
    HUGE16 = 'huge16', 'kHuge16'
    HUGE32 = 'huge32', 'kHuge32'
    LEN16 = 'len16', 'kLen16'
    LEN32 = 'len32', 'kLen32'
    LEN64 = 'len64', 'kLen64'
    FIXED = 'fixed', 'kFixedOctets'
    PTR = 'ptr', 'kTextPtr'
    ARRAY = 'array', 'kTextArray'
    BITS = 'bits', 'kBits'
    OID = 'oid', 'kOid'
    TIME = 'time', 'kTime'
    ANY = 'any', 'kAny'
    OPENTYPE = 'opentype', 'kOpenType'
    RECORD = 'record', 'kRecord'
    LIST = 'list', 'kList'
    NONE = 'none', 'kNone'

    def __new__(cls, word, engine):
        obj = object.__new__(cls)
        obj._value_ = word
        obj.engine = engine
        return obj


class Check(Enum):
    """When a bound is checked (check=), with the engine's BoundMode."""
    FLAG = 'flag', 'kConstraint'        # a SIZE constraint, off under decoding flag 0x800
    ALWAYS = 'always', 'kAlways'
    DECODE = 'decode', 'kDecodeAlways'  # always when decoding, not when encoding
    ENCODE = 'encode', 'kEncodeAlways'  # a SIZE constraint when decoding, always when encoding

    def __new__(cls, word, bound_mode):
        obj = object.__new__(cls)
        obj._value_ = word
        obj.bound_mode = bound_mode
        return obj


class Shape(Enum):
    """Copy shapes of the copy dispatcher, by PDU (the test compares them with the
    dispatcher's cases)."""
    LEN16 = 'len16'
    LEN32 = 'len32'
    BITS = 'bits'
    UNITS16 = 'units16'
    TEXT = 'text'
    TEXTARRAY = 'textarray'
    BOOLEAN = 'boolean'
    FLAT = 'flat'
    ROUTINE = 'routine'
    FLATLIST = 'flatlist'
    LIST = 'list'
    RECORD = 'record'
    OPENTYPE = 'opentype'


class TagMode(Enum):
    IMPLICIT = 'IMPLICIT'
    EXPLICIT = 'EXPLICIT'


class Tag(NamedTuple):
    cls: int        # class bits of the identifier octet (0x80 context, 0x40 application, ...)
    number: int


class NamedBit(NamedTuple):
    name: str
    number: int


# ---------------------------------------------------------------------------
# Built-in kinds: engine kind, default representation, universal tag,
# constructed, context kind code, words used as the type name in messages.

BUILTINS = {
    'BOOLEAN': ('kBoolean', Rep.BYTE, 1, False, 0, 'BOOLEAN'),
    'NULL': ('kNull', Rep.BYTE, 5, False, 6, 'NULL'),
    'INTEGER': ('kInteger', Rep.I32, 2, False, 1, 'INTEGER'),
    'ENUMERATED': ('kInteger', Rep.I32, 10, False, 2, 'ENUMERATED'),
    'BIT-STRING': ('kBitString', Rep.BITS, 3, False, 4, 'BIT STRING'),
    'OCTET-STRING': ('kOctetString', Rep.LEN32, 4, False, 5, 'OCTET STRING'),
    'OID': ('kObjectId', Rep.OID, 6, False, 13, 'OBJECT IDENTIFIER'),
    'RELATIVE-OID': ('kObjectId', Rep.OID, 13, False, 13, 'RELATIVE-OID'),
    'UTF8String': ('kString', Rep.PTR, 12, False, 12, 'Character String'),
    'NumericString': ('kString', Rep.PTR, 18, False, 12, 'Character String'),
    'PrintableString': ('kString', Rep.PTR, 19, False, 12, 'Character String'),
    'TeletexString': ('kString', Rep.PTR, 20, False, 12, 'Character String'),
    'VideotexString': ('kString', Rep.PTR, 21, False, 12, 'Character String'),
    'IA5String': ('kString', Rep.PTR, 22, False, 12, 'Character String'),
    'GraphicString': ('kString', Rep.PTR, 25, False, 12, 'Character String'),
    'VisibleString': ('kString', Rep.PTR, 26, False, 12, 'Character String'),
    'GeneralString': ('kString', Rep.PTR, 27, False, 12, 'Character String'),
    'UniversalString': ('kString', Rep.LEN32, 28, False, 12, 'Character String'),
    'BMPString': ('kString', Rep.LEN32, 30, False, 12, 'Character String'),
    'UTCTime': ('kUtcTime', Rep.TIME, 23, False, 14, 'UTCTime'),
    'GeneralizedTime': ('kGeneralizedTime', Rep.TIME, 24, False, 14, 'GeneralizedTime'),
    'ANY': ('kAny', Rep.ANY, 0, False, 15, 'ANY'),
    'OPEN-TYPE': ('kOpenType', Rep.OPENTYPE, 0, False, 16, 'OpenType'),
}

CONSTRUCTED = {
    'SEQUENCE': ('kSequence', 16, 7, 'SEQUENCE'),
    'SET': ('kSet', 17, 9, 'SET'),
    'CHOICE': ('kChoice', 0, 11, 'CHOICE'),
    'SEQUENCE-OF': ('kSequenceOf', 16, 8, 'SEQUENCE OF'),
    'SET-OF': ('kSetOf', 17, 10, 'SET OF'),
}
LIST_KINDS = ('SEQUENCE-OF', 'SET-OF')
RECORD_KINDS = ('SEQUENCE', 'SET', 'CHOICE')

# Representations a kind may be given (rep=), by representation group.
ALLOWED_REPS = {
    'kInteger': {Rep.I32, Rep.U16, Rep.U32, Rep.I64, Rep.HUGE16, Rep.HUGE32},
    'kOctetString': {Rep.LEN32, Rep.LEN16, Rep.LEN64, Rep.FIXED},
    'kString8': {Rep.PTR, Rep.ARRAY, Rep.LEN16, Rep.LEN32},
    'kStringWide': {Rep.LEN16, Rep.LEN32},
}
# Built-ins that take a bound (characters, octets or bits).
BOUNDED = {'BIT-STRING', 'OCTET-STRING', 'UTF8String', 'NumericString', 'PrintableString',
           'TeletexString', 'VideotexString', 'IA5String', 'GraphicString', 'VisibleString',
           'GeneralString', 'UniversalString', 'BMPString'}


def rep_group(kind):
    """The key of ALLOWED_REPS a built-in kind falls under (None: one representation)."""
    ekind = BUILTINS[kind][0]
    if ekind == 'kString':
        return 'kStringWide' if kind in ('BMPString', 'UniversalString') else 'kString8'
    return ekind if ekind in ALLOWED_REPS else None


CPP_KEYWORDS = set('''alignas alignof and and_eq asm auto bitand bitor bool break case catch
char char8_t char16_t char32_t class compl concept const consteval constexpr constinit
const_cast continue co_await co_return co_yield decltype default delete do double
dynamic_cast else enum explicit export extern false float for friend goto if inline int
long mutable namespace new noexcept not not_eq nullptr operator or or_eq private
protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while xor
xor_eq'''.split())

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


# ---------------------------------------------------------------------------
# Attributes.  Every attribute a line may carry is a typed field of the record
# the line makes (Module, Type, Member, Value), and the field says which
# declarations take it, under which name, and how its text is read.  What a
# declaration takes is read off the records (declaration_attributes), so the
# records are the one place that says it.

class Decl(Enum):
    """The declarations that carry attributes (a component or list element
    naming a built-in takes the built-in's attributes as well)."""
    MODULE = 'module'
    BUILTIN_TYPE = 'type of a built-in kind'
    LIST_TYPE = 'SEQUENCE-OF or SET-OF type'
    RECORD_TYPE = 'SEQUENCE, SET or CHOICE type'
    ALIAS = 'alias'
    PLACEHOLDER = 'placeholder'
    COMPONENT = 'component of a named type'
    BUILTIN_COMPONENT = 'component of a built-in'
    ELEMENT = 'list element of a named type'
    BUILTIN_ELEMENT = 'list element of a built-in'
    VALUE = 'value'


TYPE_LINES = (Decl.BUILTIN_TYPE, Decl.LIST_TYPE, Decl.RECORD_TYPE, Decl.ALIAS)
COMPONENTS = (Decl.COMPONENT, Decl.BUILTIN_COMPONENT)
ELEMENTS = (Decl.ELEMENT, Decl.BUILTIN_ELEMENT)
# A list's line carries its element's attributes under this prefix (elem-size=).
ELEMENT_PREFIX = 'elem-'


def _bad(where, key, raw, what):
    raise SchemaError(f'{where}: {key}={raw} is not {what}')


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
        out.append(NamedBit(m.group(1), n))
        n += 1
    return out


class Form:
    """How an attribute is written: read(raw, key, where) gives its typed value
    or stops with file:line.  A flag is a bare word; a tag and its mode are
    written apart ([n] IMPLICIT); every other attribute is key=value."""

    def __init__(self, read, flag=False):
        self.read = read
        self.flag = flag


def _positive(raw, key, where):
    if not re.fullmatch(r'[1-9]\d*', raw):
        _bad(where, key, raw, 'a positive number')
    return int(raw)


def _word(enum, what):
    def read(raw, key, where):
        try:
            return enum(raw)
        except ValueError:
            _bad(where, key, raw, what)
    return read


def _stem(raw, key, where):
    if not re.fullmatch(r'\w+', raw, re.ASCII):
        _bad(where, key, raw, 'a routine-name stem (letters, digits, _)')
    return raw


def _routines(raw, key, where):
    kinds = raw.split(',')
    for x in kinds:
        if x not in ROUTINE_KINDS:
            raise SchemaError(f'{where}: unknown routine kind {x!r} in routines= '
                              f'(one of {",".join(ROUTINE_KINDS)})')
    if len(set(kinds)) != len(kinds):
        _bad(where, key, raw, 'a list without repeats')
    return tuple(kinds)


def _name(raw, key, where):
    if not raw:
        _bad(where, key, raw, 'a name')
    return raw


def _tagging(raw, key, where):
    if raw not in ('explicit', 'implicit'):
        _bad(where, key, raw, 'explicit or implicit')
    return TagMode(raw.upper())


ROUTINE_KINDS = ['d', 'e', 'f', 'd_', 'ed', 'f_', 'cp', 'nD']

FLAG = Form(lambda raw, key, where: True, flag=True)
TAG = Form(lambda raw, key, where: Tag(*raw))          # parse_attrs reads [n] into (class, number)
TAGMODE = Form(lambda raw, key, where: TagMode(raw))
POSITIVE = Form(_positive)
CHECK = Form(_word(Check, 'one of ' + ', '.join(c.value for c in Check)))
REP = Form(_word(Rep, 'a representation'))
SHAPE = Form(_word(Shape, 'a copy shape (' + ', '.join(s.value for s in Shape) + ')'))
STEM = Form(_stem)
ROUTINES = Form(_routines)
BITS = Form(lambda raw, key, where: tuple(named_bits(raw, where)))
NAME = Form(_name)
TAGGING = Form(_tagging)
LITERAL = Form(lambda raw, key, where: raw)   # read when the value is rendered


class AttrRule(NamedTuple):
    form: Form
    keys: dict       # Decl -> the attribute's name there (None: the field's name)


def attr(form, *decls, key=None, keys=None, default=None):
    """A record field that holds an attribute of the declarations decls."""
    names = dict.fromkeys(decls, key)
    names.update(keys or {})
    return field(default=False if form.flag else default,
                 metadata={'attr': AttrRule(form, names)})


def record_attributes(record, decl):
    """{attribute name: (field name, form)} of the attributes that declaration
    decl takes, as the fields of record class `record` say."""
    out = {}
    for f in fields(record):
        attr = f.metadata.get('attr')
        if attr is not None and decl in attr.keys:
            out[attr.keys[decl] or f.name] = (f.name, attr.form)
    return out


@dataclass(eq=False)
class Module:
    name: str
    where: str
    _: KW_ONLY
    tagging: TagMode = attr(TAGGING, Decl.MODULE, default=TagMode.EXPLICIT)  # of [n] tags


@dataclass(eq=False)
class Member:
    """A component of a SEQUENCE, SET or CHOICE, or the element of a list."""
    name: Optional[str]          # None for a list element
    typeref: str                 # the type named on the line
    where: str                   # file:line
    _: KW_ONLY
    default_tagmode: TagMode = TagMode.EXPLICIT   # the module's tagging
    # Attributes (an element's are given on its list's line, elem-<name>).
    tag: Optional[Tag] = attr(TAG, *COMPONENTS)
    tagmode: Optional[TagMode] = attr(TAGMODE, *COMPONENTS)
    optional: bool = attr(FLAG, *COMPONENTS, key='OPTIONAL')
    default: Optional[str] = attr(LITERAL, *COMPONENTS, key='DEFAULT')   # literal text
    ptr: bool = attr(FLAG, *COMPONENTS)          # held by pointer
    nobit: bool = attr(FLAG, *COMPONENTS)        # OPTIONAL pointer without presence bit
    secret: bool = attr(FLAG, *COMPONENTS)
    ctx: Optional[str] = attr(NAME, *COMPONENTS, *ELEMENTS)   # type name in error messages
    rep: Optional[Rep] = attr(REP, Decl.BUILTIN_COMPONENT, Decl.BUILTIN_ELEMENT)
    bound: Optional[int] = attr(POSITIVE, Decl.BUILTIN_COMPONENT, Decl.BUILTIN_ELEMENT, key='size')
    check: Optional[Check] = attr(CHECK, Decl.BUILTIN_COMPONENT, Decl.BUILTIN_ELEMENT)
    bits: Optional[tuple[NamedBit, ...]] = attr(BITS, Decl.BUILTIN_COMPONENT,
                                                Decl.BUILTIN_ELEMENT)
    # Filled by the resolve stage.
    type: Optional['Type'] = None
    bit: int = -1                # presence bit, -1 for none
    offset: int = 0
    ctx_index: Optional[int] = None
    tagging: Optional[tuple] = None   # (tag, explicit tag, constructed)
    choice: bool = False         # an alternative (held in the record's union)
    default_sym: Optional[str] = None  # C symbol of the DEFAULT value


@dataclass(eq=False)
class Value:
    """A value declaration: a constant of a type (DEFAULT values, exported
    constants) or an information object of a class."""
    name: str
    typeref: str
    literal: str
    where: str
    schema: str                  # base name of the schema file
    _: KW_ONLY
    export: bool = attr(FLAG, Decl.VALUE)
    # Filled by the resolve stage.
    type: Optional['Type'] = None
    cls: Optional[str] = None    # the information-object class, if any
    lit: Optional[tuple] = None  # the parsed literal

    @property
    def symbol(self):
        return cident(self.name) if self.export else 'val_' + cident(self.name)


@dataclass(eq=False)
class Type:
    """A type declaration (or a placeholder PDU, or an anonymous built-in)."""
    name: str
    kind: str                    # a key of BUILTINS or CONSTRUCTED, or a type name (alias)
    where: str
    schema: Optional[str]        # base name of the schema file (None: anonymous)
    _: KW_ONLY
    members: list = field(default_factory=list)
    elem: Optional[Member] = None      # the element of a list
    placeholder: bool = False
    anonymous: bool = False
    default_tagmode: TagMode = TagMode.EXPLICIT   # the module's tagging
    # Attributes.
    tag: Optional[Tag] = attr(TAG, *TYPE_LINES)
    tagmode: Optional[TagMode] = attr(TAGMODE, *TYPE_LINES)
    pdu: Optional[int] = attr(POSITIVE, *TYPE_LINES, Decl.PLACEHOLDER)
    stem: Optional[str] = attr(STEM, *TYPE_LINES)   # placeholders: the stem they are declared by
    routines: Optional[tuple[str, ...]] = attr(ROUTINES, *TYPE_LINES)   # of ROUTINE_KINDS
    copy: Optional[str] = attr(STEM, *TYPE_LINES, Decl.PLACEHOLDER)
    shape: Optional[Shape] = attr(SHAPE, *TYPE_LINES, Decl.PLACEHOLDER)
    # Name in error messages (a placeholder's name=, by default its stem
    # without the running number).
    ctxname: Optional[str] = attr(NAME, *TYPE_LINES, keys={Decl.PLACEHOLDER: 'name'})
    ctxtype: Optional[str] = attr(NAME, *TYPE_LINES)
    secret: bool = attr(FLAG, *TYPE_LINES)
    # The representation: given by rep= or settled by the resolve stage.
    rep: Optional[Rep] = attr(REP, Decl.BUILTIN_TYPE)
    bound: Optional[int] = attr(POSITIVE, Decl.BUILTIN_TYPE, Decl.LIST_TYPE, key='size')
    check: Optional[Check] = attr(CHECK, Decl.BUILTIN_TYPE, Decl.LIST_TYPE)
    bits: Optional[tuple[NamedBit, ...]] = attr(BITS, Decl.BUILTIN_TYPE)   # bits=*: ()
    # Filled by the resolve stage.
    resolved: bool = False
    ekind: Optional[str] = None        # engine kind
    builtin: Optional[str] = None      # the built-in behind the type, if any
    alias: Optional['Type'] = None     # the type an alias stands for
    ctxkind: int = 0
    ctxwords: Optional[str] = None
    ctx_index: Optional[int] = None
    tagging: Optional[tuple] = None
    mask_bytes: int = 0
    size: Optional[int] = None
    align: Optional[int] = None
    union_offset: int = 0
    node_size: int = 0

    @property
    def routine_stem(self):
        # Routine names use the type's C name (hyphens become underscores).
        return self.stem or re.sub(r'[^0-9A-Za-z_]', '_', self.name)

    @property
    def cname(self):
        return cident(self.name)

    @property
    def td(self):
        return 'td_' + cident(self.name)


RECORD_OF = {Decl.MODULE: Module, Decl.VALUE: Value, Decl.PLACEHOLDER: Type,
             **dict.fromkeys(TYPE_LINES, Type), **dict.fromkeys(COMPONENTS, Member),
             **dict.fromkeys(ELEMENTS, Member)}


def declaration_attributes(decl):
    """{attribute name: (field name, form, of the element)} of what a
    declaration takes; a list's line takes its element's attributes as well,
    under the element prefix, whatever the element (a named element refuses
    the built-in's attributes with a message of its own)."""
    out = {k: (f, form, False) for k, (f, form) in record_attributes(RECORD_OF[decl], decl).items()}
    if decl == Decl.LIST_TYPE:
        for k, (f, form) in record_attributes(Member, Decl.BUILTIN_ELEMENT).items():
            out[ELEMENT_PREFIX + k] = (f, form, True)
    return out


# Attributes written as a bare word (whatever the declaration).
FLAG_ATTRS = frozenset(k for d in Decl for k, (_, form, _) in declaration_attributes(d).items()
                       if form.flag)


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
                if key in fields:
                    raise SchemaError(f'{where}: {key} given twice in {text}')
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
