// The target the libraries' shared precompiled header is made with; it has no code.
