// For the stand-alone fuzz build (tools/fuzz/run_ber_fuzz.sh), which links
// the runtime without the generated schema: the PDU tables the runtime's
// dispatchers name.  The fuzz program runs its own control table, so no
// dispatcher and no slot here is ever called.
#include "asn1/runtime.h"

extern "C" {
const Asn1PduDecoder _Decoders[ASN1_PDU_TABLE_SLOTS] = {};
const Asn1PduEncoder _Encoders[ASN1_PDU_TABLE_SLOTS] = {};
const Asn1PduFree _FreePDU[ASN1_PDU_TABLE_SLOTS] = {};
}
