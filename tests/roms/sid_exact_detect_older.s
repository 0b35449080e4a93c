; The detection on the older revision: OSC3 reads 3.
EXPECTED = 3
        .include "sid_exact_detect.inc"
