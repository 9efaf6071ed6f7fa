"""Resolve stage: kinds, tags, presence bits, record layouts, contexts, PDU
numbers and copy shapes of the parsed declarations."""

import re
from dataclasses import fields

from model import (ALLOWED_REPS, BUILTINS, CONSTRUCTED, LIST_KINDS, OBJECT_CLASSES, OBJECT_KINDS,
                   RECORD_KINDS, Rep, SchemaError, Shape, TagMode, Type, align_up, parse_literal,
                   rep_group)


class Schema:
    """The resolved schema: the parsed declarations and what resolution adds."""

    def __init__(self, parsed, partial=False):
        # A partial schema (for tests) declares only the PDUs it uses; the
        # schema proper numbers its PDUs 1..n without a gap.
        self.partial = partial
        self.types = parsed.types
        self.order = parsed.order
        self.files = parsed.files
        self.values = parsed.values
        self.file_values = parsed.file_values
        self.builtin_uses = {}  # key -> anonymous Type
        self.contexts = []     # (name or None, type name, kind)
        self.context_index = {}
        self.pdus = {}         # number -> Type
        self.pdu_count = 0     # the highest PDU number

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

    # What a component or element gives the anonymous type of its built-in.
    BUILTIN_USE = ('rep', 'bound', 'check', 'bits', 'secret')

    def builtin_type(self, kind, where, use=None):
        """An anonymous type for a built-in used as a component or element
        (one for each kind and set of attributes `use` gives it)."""
        if use is None:
            keep = {f.name: f.default for f in fields(Type) if f.name in self.BUILTIN_USE}
        else:
            keep = {k: getattr(use, k) for k in self.BUILTIN_USE}
        key = (kind, tuple(keep[k] for k in self.BUILTIN_USE))
        t = self.builtin_uses.get(key)
        if t is None:
            t = Type(f'_b{len(self.builtin_uses)}_{kind}', kind, where, None, anonymous=True,
                     **keep)
            self.builtin_uses[key] = t
            self.resolve_type(t)
        return t

    def use_type(self, m):
        if m.typeref in BUILTINS:
            return self.builtin_type(m.typeref, m.where, m)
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
    def apply_tag(base, r):
        """Applies the tag of a component or type r to a Tagging (tag, explicit, constructed)."""
        if r.tag is None:
            return base
        cls, num = r.tag
        where = r.where
        if num > 30:
            raise SchemaError(f'{where}: tag numbers above 30 are not supported')
        tag = (cls << 8) | num
        mode = r.tagmode or r.default_tagmode
        btag, bexp, bcons = base
        if mode == TagMode.IMPLICIT and btag != 0:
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
        if t.placeholder:
            t.ekind, t.rep, t.size, t.align = 'kPlaceholder', Rep.NONE, 8, 8
            t.tagging = (0, 0, False)
            t.ctxkind, t.ctxwords = 7, 'SEQUENCE'
            t.ctx_index = self.add_context(t.ctxname, t.ctxwords, t.ctxkind)
            return
        if t.kind in BUILTINS:
            ekind, rep, utag, cons, code, words = BUILTINS[t.kind]
            t.ekind = ekind
            given = t.rep
            t.rep = given or rep
            allowed = ALLOWED_REPS.get(rep_group(t.kind))
            if allowed is not None and t.rep not in allowed:
                raise SchemaError(f'{t.where}: representation {t.rep.value} not allowed for '
                                  f'{t.kind}')
            if allowed is None and given is not None:
                raise SchemaError(f'{t.where}: {t.kind} has one representation')
            if t.rep in (Rep.ARRAY, Rep.FIXED) and t.bound is None:
                raise SchemaError(f'{t.where}: {t.rep.value} needs size=')
            t.tagging = self.apply_tag((utag, 0, cons), t)
            t.ctxkind, t.ctxwords = code, words
            t.builtin = t.kind
            self.layout_builtin(t)
        elif t.kind in CONSTRUCTED:
            ekind, utag, code, words = CONSTRUCTED[t.kind]
            t.ekind = ekind
            t.rep = Rep.LIST if t.kind in LIST_KINDS else Rep.RECORD
            t.tagging = self.apply_tag((utag, 0, utag != 0), t)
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
            t.tagging = self.apply_tag(target.tagging, t)
            t.ctxkind, t.ctxwords = target.ctxkind, target.ctxwords
            t.builtin = target.builtin
        t.ctx_index = self.add_context(t.ctxname or t.name, t.ctxtype or t.ctxwords, t.ctxkind)

    def layout_builtin(self, t):
        rep = t.rep
        n = t.bound or 0
        sizes = {Rep.BYTE: (1, 1), Rep.U16: (2, 2), Rep.I32: (4, 4), Rep.U32: (4, 4),
                 Rep.I64: (8, 8), Rep.HUGE16: (16, 8), Rep.HUGE32: (16, 8), Rep.LEN16: (16, 8),
                 Rep.LEN32: (16, 8), Rep.LEN64: (16, 8), Rep.PTR: (8, 8), Rep.BITS: (16, 8),
                 Rep.OID: (16, 8), Rep.TIME: (18, 2), Rep.ANY: (16, 8), Rep.OPENTYPE: (32, 8)}
        if rep == Rep.ARRAY:
            t.size, t.align = n + 1, 1
        elif rep == Rep.FIXED:
            t.size, t.align = align_up(2 + n, 2), 2
        else:
            t.size, t.align = sizes[rep]

    def resolve(self):
        for t in list(self.order):
            self.resolve_type(t)
        for t in list(self.order):
            if t.placeholder:
                continue
            if t.kind in RECORD_KINDS:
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
                    m.tagging = self.apply_tag(m.type.tagging, m)
                    opt = m.optional or m.default is not None
                    if t.kind == 'CHOICE' and opt:
                        raise SchemaError(f'{m.where}: an alternative cannot be OPTIONAL')
                    if m.nobit and not (m.ptr or m.type.rep == Rep.PTR):
                        raise SchemaError(f'{m.where}: nobit needs a pointer (ptr or a text pointer)')
                    if opt and not m.nobit:
                        m.bit = bit
                        bit += 1
                    tname = m.ctx or (m.type.ctxwords if m.type.anonymous else m.type.name)
                    m.ctx_index = self.add_context(m.name, tname, m.type.ctxkind)
                if bit > 16:
                    raise SchemaError(f'{t.where}: more than 16 OPTIONAL/DEFAULT components')
                t.mask_bytes = 0 if bit == 0 else (1 if bit <= 8 else 2)
                self.check_tags(t)
            elif t.kind in LIST_KINDS:
                m = t.elem
                m.type = self.use_type(m)
                self.resolve_type(m.type)
                m.tagging = self.apply_tag(m.type.tagging, m)
                tname = m.ctx or (m.type.ctxwords if m.type.anonymous else m.type.name)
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
                v.type = self.builtin_type(v.typeref, v.where)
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
                if t is None or t.pdu is None:
                    raise SchemaError(f'{v.where}: {v.name}.{name}: {val} is not a PDU type')
            elif fk == 'flag':
                if val != 'TRUE':
                    raise SchemaError(f'{v.where}: {v.name}.{name}: a flag is given as TRUE')
            elif fk == 'u32':
                if not re.fullmatch(r'\d+', val) or int(val) >= 2**32:
                    raise SchemaError(f'{v.where}: {v.name}.{name}: {val} is not a number of 32 '
                                      f'bits')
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
        if t.alias is not None:
            self.layout(t.alias, stack)
            t.size, t.align = t.alias.size, t.alias.align
            return
        if t.rep == Rep.LIST:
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
                if m.ptr:
                    sz, a = 8, 8
                else:
                    self.layout(m.type, stack) if m.type.rep != Rep.LIST else None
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
                if m.ptr:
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
        if not pdus:
            raise SchemaError(f'{self.files[0][0]}:1: the schema declares no PDU')
        count = max(pdus)
        missing = [n for n in range(1, count + 1) if n not in pdus]
        if missing and not self.partial:
            raise SchemaError(f'{self.files[0][0]}:1: PDU numbers missing: '
                              + ', '.join(map(str, missing[:10])) + (' ...' if len(missing) > 10 else ''))
        self.pdus = pdus
        self.pdu_count = count

    # Copy shape of a PDU (the dispatcher case it falls under) ---------------
    def shape(self, t):
        if t.placeholder:
            return t.shape or Shape.RECORD
        if t.shape is not None:
            # The dispatcher case the type is filed under, where the
            # structure alone does not tell (the copy is the same).
            return t.shape
        b = self.base_kind(t)
        rep = t.rep
        if b.kind in BUILTINS:
            if rep in (Rep.OID, Rep.HUGE16) or (rep == Rep.LEN16 and b.kind == 'OCTET-STRING'):
                return Shape.LEN16
            if rep == Rep.LEN16 and b.kind == 'BMPString':
                return Shape.UNITS16
            if rep in (Rep.LEN32, Rep.HUGE32):
                return Shape.LEN32
            if rep == Rep.BITS:
                return Shape.BITS
            if rep == Rep.PTR:
                return Shape.TEXT
            if rep == Rep.ARRAY:
                return Shape.TEXTARRAY
            if b.kind in ('BOOLEAN', 'NULL'):
                return Shape.BOOLEAN
            if rep == Rep.OPENTYPE:
                return Shape.OPENTYPE
            if rep in (Rep.I32, Rep.U32, Rep.U16, Rep.I64, Rep.BYTE, Rep.TIME, Rep.FIXED):
                return Shape.FLAT
            return Shape.RECORD
        if t.copy is not None:
            return Shape.ROUTINE
        if rep == Rep.LIST:
            return Shape.FLATLIST if not self.owns_memory(b.elem.type) else Shape.LIST
        return Shape.RECORD if self.owns_memory(b) else Shape.FLAT

    # Representations held in place, owning no blocks.
    FLAT_REPS = (Rep.BYTE, Rep.U16, Rep.I32, Rep.U32, Rep.I64, Rep.ARRAY, Rep.FIXED, Rep.TIME)

    def owns_memory(self, t, seen=None):
        seen = seen or set()
        if t.name in seen:
            return True
        seen = seen | {t.name}
        b = self.base_kind(t)
        if b.kind in BUILTINS:
            return t.rep not in self.FLAT_REPS
        if b.rep == Rep.LIST:
            return True
        for m in b.members:
            if m.ptr or self.owns_memory(m.type, seen):
                return True
        return False
