// The program the test programs' shared precompiled header is made with; it has no tests.
