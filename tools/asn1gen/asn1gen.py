#!/usr/bin/env python3
"""asn1gen: turns the schema files of asn1/schema/ into C++.

For every schema file it writes one header (the value records, with
static_asserts that pin their layout, and the descriptor declarations) and one
source (the constant type descriptors and the thin C wrappers under the
routine names).  It also writes the tables source (the context records
`_context_id`, the PDU tables `_Decoders`, `_Encoders`, `_FreePDU`, the copy
dispatcher and the control table) and the list of exported names.

Three stages, one module each, share the records of model.py: parse.py
reads the schema text and checks every attribute into a typed field of its
record (the records say which declarations take which attribute), resolve.py
settles kinds, tags, layouts, contexts and PDU numbers, emit.py writes the C++.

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
import sys

from emit import Emitter
from model import SchemaError
from parse import ParsedSchema
from resolve import Schema


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--out', required=True, help='output folder (build tree)')
    ap.add_argument('--exports', help='file to write the exported names into')
    ap.add_argument('--allow-partial', action='store_true',
                    help='PDU numbers may leave gaps (test schemas that declare only what they use)')
    ap.add_argument('schemas', nargs='+')
    args = ap.parse_args(argv)
    parsed = ParsedSchema()
    try:
        for p in args.schemas:
            parsed.parse_file(p)
        s = Schema(parsed, partial=args.allow_partial)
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
