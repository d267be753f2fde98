// A module built wrong on purpose, for the test of the module check: a stack
// cleanup that differs from its listing, an alias with an entry point of its
// own, a stray export, no ASLR, no DEP and no version resource.

extern "C" {

__declspec(noinline) int __stdcall PostMount() {
    return 1;
}

// Listed with 8 argument bytes; removes 4.
__declspec(noinline) void* __stdcall Capture(unsigned permanentTeeth) {
    return reinterpret_cast<void*>(static_cast<unsigned long>(permanentTeeth) + 1);
}

__declspec(noinline) void* __stdcall QuickCapture(unsigned permanentTeeth, unsigned primaryTeeth) {
    return reinterpret_cast<void*>(static_cast<unsigned long>(permanentTeeth + primaryTeeth));
}

__declspec(noinline) int __stdcall Stray() {
    return 0;
}
}
