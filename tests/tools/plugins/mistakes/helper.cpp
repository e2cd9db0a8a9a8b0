// A plug-in's own code that does not reference its registration object: linked with an archive
// that holds that object, the linker leaves the object out.
extern "C" __attribute__((visibility("default"))) int exampleHelper();

int exampleHelper() {
    return 1;
}
