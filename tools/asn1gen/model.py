"""Records of a parsed schema and the facts the stages share.

The parse stage fills the records from the schema text; the resolve stage
completes them (kinds, tags, layouts, contexts); the emit stage reads them.
"""

import re
from dataclasses import dataclass, field
from typing import Optional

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


@dataclass(eq=False)
class Member:
    """A component of a SEQUENCE, SET or CHOICE, or the element of a list."""
    name: Optional[str]          # None for a list element
    typeref: str                 # the type named on the line
    attrs: dict                  # checked attributes of the line
    where: str                   # file:line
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
    attrs: dict
    where: str
    schema: str                  # base name of the schema file
    # Filled by the resolve stage.
    type: Optional['Type'] = None
    cls: Optional[str] = None    # the information-object class, if any
    lit: Optional[tuple] = None  # the parsed literal

    @property
    def exported(self):
        return 'export' in self.attrs

    @property
    def symbol(self):
        return cident(self.name) if self.exported else 'val_' + cident(self.name)


@dataclass(eq=False)
class Type:
    """A type declaration (or a placeholder PDU, or an anonymous built-in)."""
    name: str
    kind: str                    # a key of BUILTINS or CONSTRUCTED, or a type name (alias)
    attrs: dict
    where: str
    schema: Optional[str]        # base name of the schema file (None: anonymous)
    members: list = field(default_factory=list)
    elem: Optional[Member] = None      # the element of a list
    placeholder: bool = False
    anonymous: bool = False
    ctxname: Optional[str] = None      # placeholders: name in error messages
    # Filled by the resolve stage.
    resolved: bool = False
    ekind: Optional[str] = None        # engine kind
    rep: Optional[str] = None          # representation (a key of REPS)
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
