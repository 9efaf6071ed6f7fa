#!/usr/bin/env python3
"""The schema generator refuses what it does not understand.

Each case changes one line of a small valid schema (or adds one) and expects
the generator to stop with a non-zero status and `file:line: message`, the
message naming the problem.  The unchanged schema must generate, so that a
case fails for its own change and nothing else.

  strict_test.py <generator script>

The generator's command line runs in this process (its main() with the
arguments the build gives), which keeps the table fast.
"""

import contextlib
import io
import os
import shutil
import signal
import sys
import tempfile
import unittest

GENERATOR_MAIN = None

BASE = '''\
module Tiny tagging=explicit

type Rec SEQUENCE pdu=1
  version  INTEGER [0] DEFAULT=0
  name     PrintableString rep=ptr size=16 OPTIONAL
  flags    BIT-STRING bits=a,b(3) OPTIONAL
  inner    Inner OPTIONAL
end

type Inner CHOICE
  num   INTEGER
  text  UTF8String rep=len16
end

type Names SEQUENCE-OF PrintableString pdu=2 size=4 elem-rep=array elem-size=8
type Word Inner pdu=3
value tinyArc OID 1.2.3 export
'''

# (what, line number, new line or None to remove it, message part);
# a line number past the end appends the lines (the first one at fault).
CASES = [
    # Misspelt attributes.
    ('misspelt size', 5, '  name PrintableString rep=ptr sise=16 OPTIONAL', 'no attribute sise='),
    ('misspelt DEFAULT', 4, '  version INTEGER [0] DEFALT=0', 'no attribute DEFALT='),
    ('misspelt flag', 5, '  name PrintableString rep=ptr size=16 OPTINAL', "unknown attribute 'OPTINAL'"),
    ('misspelt export', 17, 'value tinyArc OID 1.2.3 exprot', "unknown attribute 'exprot'"),
    ('misspelt list attribute', 15,
     'type Names SEQUENCE-OF PrintableString pdu=2 size=4 elem-rep=array elem-sise=8',
     'no attribute elem-sise='),
    ('misspelt module attribute', 1, 'module Tiny taging=explicit', 'no attribute taging='),
    # Bad values.
    ('check value', 5, '  name PrintableString rep=ptr size=16 check=alwyas OPTIONAL',
     'check=alwyas is not one of flag, always, decode, encode'),
    ('tagging value', 1, 'module Tiny tagging=implict', 'tagging=implict is not explicit or implicit'),
    ('size not a number', 5, '  name PrintableString rep=ptr size=sixteen OPTIONAL',
     'size=sixteen is not a positive number'),
    ('size zero', 5, '  name PrintableString rep=ptr size=0 OPTIONAL', 'size=0 is not a positive number'),
    ('pdu not a number', 3, 'type Rec SEQUENCE pdu=one', 'pdu=one is not a positive number'),
    ('routine kind', 3, 'type Rec SEQUENCE pdu=1 routines=d,e,f,x', "unknown routine kind 'x'"),
    ('routine twice', 3, 'type Rec SEQUENCE pdu=1 routines=d,e,f,d', 'without repeats'),
    ('copy shape', 15, 'type Names SEQUENCE-OF PrintableString pdu=2 shape=lists',
     'shape=lists is not a copy shape'),
    ('representation of the kind', 12, '  text UTF8String rep=i32', 'representation i32 not allowed for UTF8String'),
    ('unknown representation', 12, '  text UTF8String rep=lenn16', 'rep=lenn16 is not a representation'),
    ('bad named bit', 6, '  flags BIT-STRING bits=a,(3) OPTIONAL', "bad named bit '(3)'"),
    ('named bit twice', 6, '  flags BIT-STRING bits=a,b,a OPTIONAL', 'named bit a given twice'),
    ('bit number twice', 6, '  flags BIT-STRING bits=a,b(0) OPTIONAL', 'bit number 0 named twice'),
    ('bad tag', 4, '  version INTEGER [CONTEXT 0] DEFAULT=0', 'bad tag'),
    ('stem not a word', 3, 'type Rec SEQUENCE pdu=1 stem=Rec-1', 'stem=Rec-1 is not a routine-name stem'),
    ('copy stem not a word', 3, 'type Rec SEQUENCE pdu=1 copy=cp.Rec',
     'copy=cp.Rec is not a routine-name stem'),
    ('empty ctx', 7, '  inner Inner OPTIONAL ctx=', 'ctx= is not a name'),
    ('empty ctxname', 10, 'type Inner CHOICE ctxname=', 'ctxname= is not a name'),
    ('empty placeholder name', 18, 'placeholder 9Other pdu=4 name=', 'name= is not a name'),
    ('placeholder shape', 18, 'placeholder 9Other pdu=4 shape=flats', 'shape=flats is not a copy shape'),
    ('placeholder pdu', 18, 'placeholder 9Other pdu=-4', 'pdu=-4 is not a positive number'),
    ('element bound', 15, 'type Names SEQUENCE-OF PrintableString pdu=2 elem-rep=array elem-size=0',
     'elem-size=0 is not a positive number'),
    ('element check value', 15,
     'type Names SEQUENCE-OF PrintableString pdu=2 elem-size=8 elem-check=sometimes',
     'elem-check=sometimes is not one of flag, always, decode, encode'),
    ('element representation', 15, 'type Names SEQUENCE-OF PrintableString pdu=2 elem-rep=arr',
     'elem-rep=arr is not a representation'),
    ('element representation of its kind', 15, 'type Names SEQUENCE-OF PrintableString pdu=2 elem-rep=i32',
     'representation i32 not allowed for PrintableString'),
    ('element named bits', 15, 'type Names SEQUENCE-OF BIT-STRING pdu=2 elem-bits=a,a',
     'named bit a given twice'),
    # Attributes on a declaration that does not take them.
    ('bits on an INTEGER', 4, '  version INTEGER [0] DEFAULT=0 bits=a', 'bits= is for a BIT-STRING, not INTEGER'),
    ('size on an INTEGER', 4, '  version INTEGER [0] DEFAULT=0 size=4', 'INTEGER takes no size='),
    ('rep on a SEQUENCE', 3, 'type Rec SEQUENCE pdu=1 rep=array', 'a SEQUENCE type takes no attribute rep='),
    ('ptr on a type line', 10, 'type Inner CHOICE ptr', 'a CHOICE type takes no attribute ptr'),
    ('OPTIONAL on a type line', 16, 'type Word Inner pdu=3 OPTIONAL', 'an alias of Inner takes no attribute OPTIONAL'),
    ('export on a type line', 3, 'type Rec SEQUENCE pdu=1 export', 'takes no attribute export'),
    ('pdu on a component', 4, '  version INTEGER [0] DEFAULT=0 pdu=9', 'INTEGER component takes no attribute pdu='),
    ('rep on a named component', 7, '  inner Inner OPTIONAL rep=len16',
     'a component of type Inner takes no attribute rep='),
    ('representation of a one-form kind', 4, '  version BOOLEAN [0] DEFAULT=FALSE rep=i32',
     'BOOLEAN has one representation'),
    ('array without bound', 12, '  text UTF8String rep=array', 'array needs size='),
    ('check without size', 5, '  name PrintableString rep=ptr check=always OPTIONAL', 'check= without size='),
    ('check on an array', 12, '  text UTF8String rep=array size=4 check=decode', 'check= on rep=array'),
    ('element attribute of a named element', 15, 'type Names SEQUENCE-OF Inner pdu=2 elem-rep=len16',
     'elem-rep= is for a built-in element, not Inner'),
    ('shape without pdu', 10, 'type Inner CHOICE shape=record', 'shape= is for a PDU'),
    ('attribute on a value', 17, 'value tinyArc OID 1.2.3 export size=3', 'a value takes no attribute size='),
    ('attribute on a placeholder', 18, 'placeholder 9Other pdu=4 stem=Other',
     'a placeholder takes no attribute stem='),
    ('placeholder without pdu', 18, 'placeholder 9Other name=Other', 'placeholder needs pdu='),
    ('IMPLICIT without tag', 4, '  version INTEGER IMPLICIT DEFAULT=0', 'IMPLICIT without a tag'),
    ('OPTIONAL and DEFAULT', 4, '  version INTEGER [0] DEFAULT=0 OPTIONAL', 'OPTIONAL or has a DEFAULT, not both'),
    ('OPTIONAL alternative', 11, '  num INTEGER OPTIONAL', 'an alternative cannot be OPTIONAL'),
    ('nobit without OPTIONAL', 7, '  inner Inner ptr nobit', 'nobit is for an OPTIONAL component'),
    ('nobit with a DEFAULT', 4, '  version INTEGER [0] DEFAULT=0 ptr nobit',
     'nobit is for an OPTIONAL component'),
    ('value flag with a value', 5, '  name PrintableString rep=ptr size=16 OPTIONAL=1', 'OPTIONAL takes no value'),
    # Attributes given twice.
    ('flag twice', 5, '  name PrintableString rep=ptr size=16 OPTIONAL OPTIONAL', 'attribute OPTIONAL given twice'),
    ('size twice', 5, '  name PrintableString rep=ptr size=16 size=8 OPTIONAL', 'attribute size= given twice'),
    ('two tags', 4, '  version INTEGER [0] [1] DEFAULT=0', 'attribute tag given twice'),
    ('two tagging modes', 4, '  version INTEGER [0] IMPLICIT EXPLICIT DEFAULT=0',
     'attribute IMPLICIT/EXPLICIT given twice'),
    ('component twice', 7, '  version INTEGER OPTIONAL', 'component version twice'),
    # Unknown references and broken structure.
    ('unknown component type', 7, '  inner Iner OPTIONAL', 'unknown type Iner'),
    ('unknown element type', 15, 'type Names SEQUENCE-OF PrintableStrin pdu=2', 'unknown type PrintableStrin'),
    ('unknown alias target', 16, 'type Word Iner pdu=3', 'unknown type Iner'),
    ('unknown DEFAULT value', 4, '  version INTEGER [0] DEFAULT=@zero', 'unknown value @zero'),
    ('unknown value type', 17, 'value tinyArc OBJECT-ID 1.2.3 export', 'unknown type OBJECT-ID'),
    ('type declared twice', 18, 'type Word INTEGER', 'type Word declared twice'),
    ('PDU number twice', 16, 'type Word Inner pdu=2', 'PDU 2 also'),
    ('unknown declaration', 18, 'typ Other INTEGER', "unknown declaration 'typ'"),
    ('words after end', 8, 'end Rec', 'end takes nothing after it'),
    ('end missing', 8, None, 'type Rec has no end line'),
    ('module without name', 1, 'module tagging=explicit', 'module needs a name'),
    # Literals of values and DEFAULTs that no record can hold as written.
    ('OID arc not a number', 17, 'value tinyArc OID 1.2.x export', 'bad OID 1.2.x'),
    ('OID empty arc', 17, 'value tinyArc OID 1.2..3 export', 'bad OID 1.2..3'),
    ('OID negative arc', 17, 'value tinyArc OID 1.2.-3 export', 'bad OID 1.2.-3'),
    ('OID first arc above 2', 17, 'value tinyArc OID 3.2.3 export', 'the first arc is 0, 1 or 2'),
    ('OID second arc above 39', 17, 'value tinyArc OID 1.40.3 export', 'the second is at most 39'),
    ('integer above its range', 18, 'value big INTEGER 2147483648 export', 'out of the range'),
    ('integer below its range', 18, 'value low INTEGER -2147483649', 'out of the range'),
    ('DEFAULT above its range', 4, '  version INTEGER [0] DEFAULT=4294967296', 'out of the range'),
    ('unsigned DEFAULT below zero', 4, '  version INTEGER rep=u16 [0] DEFAULT=-1', 'out of the range'),
    ('BOOLEAN of a number', 18, 'value yes BOOLEAN 5', 'literal 5 does not fit'),
    ('octets not hexadecimal', 18, 'value raw OCTET-STRING h:zz', 'h:zz is not hexadecimal'),
    ('component given twice in a literal', 18, 'value r Rec {version=1,version=2}',
     'version given twice'),
    ('reference to a value of another type', 18, 'value r Rec {version=@tinyArc}',
     'value @tinyArc is not of the type'),
    ('object field given twice', 18,
     'value rule MATCHING-RULE {AssertionType=Rec,id=@tinyArc,id=@tinyArc} export', 'id given twice'),
    ('information object as a value', 18,
     'value r Rec {version=@rule}\nvalue rule MATCHING-RULE {AssertionType=Rec,id=@tinyArc}',
     '@rule is an information object'),
    ('object number above 32 bits', 18, 'value at ATTRIBUTE {usage=4294967296,id=@tinyArc} export',
     'usage: 4294967296 is not a number of 32 bits'),
]


class Result:
    def __init__(self, returncode, stderr):
        self.returncode = returncode
        self.stderr = stderr


class Stuck(Exception):
    pass


def _stuck(signum, frame):
    raise Stuck()


def run_generator(path, outdir):
    """The generator's result; one that runs on without end fails the case."""
    err = io.StringIO()
    previous = signal.signal(signal.SIGALRM, _stuck)
    signal.alarm(20)
    try:
        with contextlib.redirect_stderr(err):
            rc = GENERATOR_MAIN(['--allow-partial', '--out', outdir, path])
    except Stuck:
        rc, err = 0, io.StringIO('the generator did not finish\n')
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)
    return Result(rc, err.getvalue())


class StrictSchema(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def generate(self, text):
        path = os.path.join(self.tmp.name, 'tiny.schema')
        with open(path, 'w') as f:
            f.write(text)
        # Each case starts without the sources an earlier one left.
        out = os.path.join(self.tmp.name, 'out')
        shutil.rmtree(out, ignore_errors=True)
        return path, run_generator(path, out)

    def test_base_schema_generates(self):
        _, r = self.generate(BASE)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, '')

    def test_each_fault_stops_with_file_line_and_message(self):
        lines = BASE.splitlines()
        for what, lineno, new, message in CASES:
            with self.subTest(what):
                changed = list(lines)
                if new is None:
                    del changed[lineno - 1]
                elif lineno > len(changed):
                    changed.extend(new.split('\n'))
                    lineno = len(lines) + 1
                else:
                    changed[lineno - 1] = new
                path, r = self.generate('\n'.join(changed) + '\n')
                self.assertNotEqual(r.returncode, 0, f'generated despite: {new}')
                first = r.stderr.splitlines()[0] if r.stderr else ''
                # "No end line" points at the type that was left open.
                want_line = 3 if new is None else lineno
                self.assertTrue(first.startswith(f'{path}:{want_line}: '), first)
                self.assertIn(message, first)
                self.assertFalse(os.path.exists(os.path.join(self.tmp.name, 'out', 'asn1', 'types',
                                                             'tiny.cpp')),
                                 'a refused schema left generated sources behind')


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit('usage: strict_test.py <generator script>')
    sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[1])))
    import asn1gen  # noqa: E402  (the generator folder is known only now)
    GENERATOR_MAIN = asn1gen.main
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])
