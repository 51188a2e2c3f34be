// ELF note carrying the four-part file version, read back by FileVersionText.
// The section must have the SHT_NOTE type so that the linker puts it in a PT_NOTE
// segment; a plain C++ object would be PROGBITS, hence the assembler block.
#define WMS_STR2(x) #x
#define WMS_STR(x) WMS_STR2(x)

asm(".pushsection .note.wms.version,\"a\",@note\n"
    ".balign 4\n"
    ".long 4\n"           // namesz
    ".long 8\n"           // descsz
    ".long 1\n"           // type
    ".asciz \"WMS\"\n"    // name, 4 bytes with the terminator
    ".long (" WMS_STR(WMS_VERSION_MAJOR) " << 16) | " WMS_STR(WMS_VERSION_MINOR) "\n"
    ".long (" WMS_STR(WMS_VERSION_PATCH) " << 16) | " WMS_STR(WMS_VERSION_TWEAK) "\n"
    ".popsection\n");
