#!/usr/bin/env python3
"""The generated sources name every field they initialise.

The schema files are generated into a temporary folder; every record the
sources define (descriptors, members, contexts, values, information objects
and the nodes of their lists, the control records) must be written with
designated initializers, so that a field moved in a record is a compile
error and not a value landing in its neighbour.  Arrays (tables by PDU
number, octets) are exempt; the records in them are not.

  output_test.py <generator script> <schema file>...
"""

import contextlib
import io
import os
import re
import sys
import tempfile
import unittest

GENERATOR_MAIN = None
SCHEMAS = []

# A definition of a record (not an array, not a field): `<type> <name> = {`.
RECORD_DEFINITION = re.compile(r'(?<![.\w])[A-Za-z_]\w*[ \t]*=[ \t]*\{(?!\s*[.}])')
# A record standing as an element of an array, on a line of its own.
ARRAY_ELEMENT = re.compile(r'^[ \t]+\{(?!\s*[.}])')


class DesignatedInitializers(unittest.TestCase):
    def test_every_generated_record_names_its_fields(self):
        with tempfile.TemporaryDirectory() as tmp:
            err = io.StringIO()
            with contextlib.redirect_stderr(err):
                rc = GENERATOR_MAIN(['--out', tmp] + SCHEMAS)
            self.assertEqual(rc, 0, err.getvalue())
            folder = os.path.join(tmp, 'asn1', 'types')
            sources = sorted(f for f in os.listdir(folder) if f.endswith('.cpp'))
            self.assertTrue(sources)
            records = 0
            for name in sources:
                with open(os.path.join(folder, name)) as f:
                    text = f.read()
                records += len(re.findall(r'=\s*\{\s*\.', text))
                # An initializer may begin on the line after its `= {`.
                for m in RECORD_DEFINITION.finditer(text):
                    lineno = text.count('\n', 0, m.start()) + 1
                    self.fail(f'{name}:{lineno}: {text.splitlines()[lineno - 1].strip()}')
                for lineno, line in enumerate(text.splitlines(), 1):
                    if ARRAY_ELEMENT.match(line):
                        self.fail(f'{name}:{lineno}: {line.strip()}')
            # The check saw the records it is about.
            self.assertGreater(records, 0)


if __name__ == '__main__':
    if len(sys.argv) < 3:
        sys.exit('usage: output_test.py <generator script> <schema file>...')
    sys.path.insert(0, os.path.dirname(os.path.abspath(sys.argv[1])))
    import asn1gen  # noqa: E402  (the generator folder is known only now)
    GENERATOR_MAIN = asn1gen.main
    SCHEMAS = sys.argv[2:]
    unittest.main(argv=[sys.argv[0]])
