#!/usr/bin/env python3
"""Every attribute a declaration takes reaches its typed field; every other
attribute is refused with file:line.

Each declaration below is tried with each attribute the generator knows.
Where the declaration takes the attribute (TAKES, written from the schema
format, not from the generator), the parsed record must differ from the same
line without the attribute in exactly the fields listed for it, holding the
typed values listed (a number as a number, a mode as its enum member).
Where it does not, the parse stage must stop at the line, naming the
attribute.

  records_test.py <generator script>
"""

import dataclasses
import os
import sys
import tempfile
import unittest

model = parse = None

TYPE_LINE = {'tag', 'tagmode', 'pdu', 'stem', 'routines', 'copy', 'shape', 'ctxname', 'ctxtype',
             'secret'}
BUILT_IN = {'rep', 'size', 'check', 'bits'}
COMPONENT = {'tag', 'tagmode', 'OPTIONAL', 'DEFAULT', 'ptr', 'nobit', 'secret', 'ctx'}

# Declaration: (lines, with {a} for the attribute's text and {kind} for a
# built-in that takes it; the record the line makes, from the parsed schema).
DECLARATIONS = {
    'module': (['module M {a}'], lambda p: p.modules[-1]),
    'built-in type': (['type T {kind} {a}'], lambda p: p.types['T']),
    'list of a built-in': (['type T SEQUENCE-OF {kind} {a}'], lambda p: p.types['T']),
    'list of a named type': (['type T SEQUENCE-OF Base {a}'], lambda p: p.types['T']),
    'record type': (['type T SEQUENCE {a}', '  x INTEGER', 'end'], lambda p: p.types['T']),
    'alias': (['type T Base {a}'], lambda p: p.types['T']),
    'placeholder': (['placeholder 12Stem {a}'], lambda p: p.types['12Stem']),
    'component of a named type': (['type R SET', '  c Base {a}', 'end'],
                                  lambda p: p.types['R'].members[0]),
    'component of a built-in': (['type R CHOICE', '  c {kind} {a}', 'end'],
                                lambda p: p.types['R'].members[0]),
    'value': (['value v OID 1.2.3 {a}'], lambda p: p.values['v']),
}

TAKES = {
    'module': {'tagging'},
    'built-in type': TYPE_LINE | BUILT_IN,
    'list of a built-in': TYPE_LINE | {'size', 'check'}
    | {'elem-' + a for a in BUILT_IN | {'ctx'}},
    'list of a named type': TYPE_LINE | {'size', 'check', 'elem-ctx'},
    'record type': TYPE_LINE,
    'alias': TYPE_LINE,
    'placeholder': {'pdu', 'name', 'shape', 'copy'},
    'component of a named type': COMPONENT,
    'component of a built-in': COMPONENT | BUILT_IN,
    'value': {'export'},
}


def samples():
    """Attribute: (text on the line, {field: typed value}; 'elem.' fields are
    of the list's element)."""
    m = model
    return {
        'tag': ('[APPLICATION 3]', {'tag': m.Tag(0x40, 3)}),
        # The mode first, so that a line that takes neither names the mode.
        'tagmode': ('IMPLICIT [5]', {'tagmode': m.TagMode.IMPLICIT, 'tag': m.Tag(0x80, 5)}),
        'pdu': ('pdu=9', {'pdu': 9}),
        'stem': ('stem=Tee_1', {'stem': 'Tee_1'}),
        'routines': ('routines=d,cp,e,f', {'routines': ('d', 'cp', 'e', 'f')}),
        'copy': ('copy=cpTee pdu=9', {'copy': 'cpTee', 'pdu': 9}),
        'shape': ('shape=flatlist pdu=9', {'shape': m.Shape.FLATLIST, 'pdu': 9}),
        'ctxname': ('ctxname=Shown', {'ctxname': 'Shown'}),
        'ctxtype': ('ctxtype=Words', {'ctxtype': 'Words'}),
        'name': ('name=Shown', {'ctxname': 'Shown'}),
        'secret': ('secret', {'secret': True}),
        'rep': ('rep=len16', {'rep': m.Rep.LEN16}),
        'size': ('size=9', {'bound': 9}),
        'check': ('check=encode size=9', {'check': m.Check.ENCODE, 'bound': 9}),
        'bits': ('bits=a,b(4),c', {'bits': (('a', 0), ('b', 4), ('c', 5))}),
        'elem-rep': ('elem-rep=len64', {'elem.rep': m.Rep.LEN64}),
        'elem-size': ('elem-size=12', {'elem.bound': 12}),
        'elem-check': ('elem-check=decode elem-size=12',
                       {'elem.check': m.Check.DECODE, 'elem.bound': 12}),
        'elem-bits': ('elem-bits=*', {'elem.bits': ()}),
        'elem-ctx': ('elem-ctx=Item', {'elem.ctx': 'Item'}),
        'OPTIONAL': ('OPTIONAL', {'optional': True}),
        'DEFAULT': ('DEFAULT=h:00', {'default': 'h:00'}),
        'ptr': ('ptr', {'ptr': True}),
        # With OPTIONAL, which it needs (the flag first, so that a line that takes
        # neither names it).
        'nobit': ('nobit OPTIONAL', {'nobit': True, 'optional': True}),
        'ctx': ('ctx=Shown', {'ctx': 'Shown'}),
        'export': ('export', {'export': True}),
        'tagging': ('tagging=implicit', {'tagging': m.TagMode.IMPLICIT}),
    }


def attribute_fields(record):
    return [f.name for f in dataclasses.fields(record) if 'attr' in f.metadata]


def snapshot(record):
    """The attribute fields of a record (and of its list element)."""
    out = {f: getattr(record, f) for f in attribute_fields(record)}
    elem = getattr(record, 'elem', None)
    if elem is not None:
        out.update({'elem.' + f: getattr(elem, f) for f in attribute_fields(elem)})
    return out


def shown(attribute, text):
    """How a refusal names the attribute."""
    if attribute == 'tag':
        return 'a tag'
    if attribute == 'tagmode':
        return 'IMPLICIT/EXPLICIT'
    return attribute if '=' not in text else attribute + '='


class Records(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.samples = samples()

    def parse(self, decl, attribute_text, bits=False):
        lines, record = DECLARATIONS[decl]
        a = attribute_text
        if decl == 'placeholder' and 'pdu=' not in a:
            a = (a + ' pdu=7').strip()
        text = [x.format(a=a, kind='BIT-STRING' if bits else 'OCTET-STRING') for x in lines]
        lineno = next(i for i, x in enumerate(lines, 1) if '{a}' in x)
        path = os.path.join(self.tmp.name, 'one.schema')
        with open(path, 'w') as f:
            f.write('\n'.join(text) + '\n')
        parsed = parse.ParsedSchema()
        parsed.parse_file(path)
        return record(parsed), f'{path}:{lineno}: '

    def test_every_attribute_has_a_sample(self):
        # A new attribute of the records needs its line here, or the matrix
        # below would not try it.
        known = set()
        for decl in model.Decl:
            known |= set(model.declaration_attributes(decl))
        self.assertEqual(known, set(self.samples))

    def test_each_attribute_lands_in_its_field_or_is_refused(self):
        for decl in DECLARATIONS:
            for attribute, (text, want) in self.samples.items():
                with self.subTest(decl=decl, attribute=attribute):
                    bits = attribute in ('bits', 'elem-bits')
                    if attribute in TAKES[decl]:
                        base, _ = self.parse(decl, '', bits)
                        got, _ = self.parse(decl, text, bits)
                        before, after = snapshot(base), snapshot(got)
                        self.assertTrue(set(want) <= set(after), want)
                        self.assertNotEqual(before, after, f'{text} changed nothing')
                        for f, value in after.items():
                            expected = want.get(f, before[f])
                            self.assertEqual(value, expected, f)
                            self.assertIs(type(value), type(expected), f)
                    else:
                        with self.assertRaises(model.SchemaError) as err:
                            self.parse(decl, text, bits)
                        _, where = self.parse(decl, '', bits)
                        message = str(err.exception)
                        self.assertTrue(message.startswith(where), message)
                        self.assertIn(shown(attribute, text), message)


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit('usage: records_test.py <generator script>')
    sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[1])))
    import model  # noqa: E402  (the generator folder is known only now)
    import parse  # noqa: E402
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
