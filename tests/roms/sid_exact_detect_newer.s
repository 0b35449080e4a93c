; The detection on the newer revision: OSC3 reads 2.
EXPECTED = 2
        .include "sid_exact_detect.inc"
