// A stub for every function of OpenSslFunctions.h. A stub jumps through its slot; until the
// first call the slot holds a resolver that keeps the caller's argument registers, asks
// openSslFunction() for the real address, stores it in the slot and jumps there.

        .text
        .p2align 4
        .type   wms_openssl_resolve, @function
wms_openssl_resolve:
        // On entry: r11 the function's entry, the stack as the caller left it for the callee.
        pushq   %rdi
        pushq   %rsi
        pushq   %rdx
        pushq   %rcx
        pushq   %r8
        pushq   %r9
        pushq   %rax
        subq    $128, %rsp
        movdqu  %xmm0, 0(%rsp)
        movdqu  %xmm1, 16(%rsp)
        movdqu  %xmm2, 32(%rsp)
        movdqu  %xmm3, 48(%rsp)
        movdqu  %xmm4, 64(%rsp)
        movdqu  %xmm5, 80(%rsp)
        movdqu  %xmm6, 96(%rsp)
        movdqu  %xmm7, 112(%rsp)
        movq    %r11, %rdi
        call    wms_openssl_function
        movq    %rax, %r11
        movdqu  0(%rsp), %xmm0
        movdqu  16(%rsp), %xmm1
        movdqu  32(%rsp), %xmm2
        movdqu  48(%rsp), %xmm3
        movdqu  64(%rsp), %xmm4
        movdqu  80(%rsp), %xmm5
        movdqu  96(%rsp), %xmm6
        movdqu  112(%rsp), %xmm7
        addq    $128, %rsp
        popq    %rax
        popq    %r9
        popq    %r8
        popq    %rcx
        popq    %rdx
        popq    %rsi
        popq    %rdi
        jmp     *%r11
        .size   wms_openssl_resolve, .-wms_openssl_resolve

// An entry: the slot, then the function's name.
#define OPENSSL_FUNCTION(name)                                                                     \
        .text;                                                                                     \
        .globl  name;                                                                              \
        .type   name, @function;                                                                   \
name:   jmp     *name##_wms_entry(%rip);                                                           \
name##_wms_first:                                                                                  \
        leaq    name##_wms_entry(%rip), %r11;                                                      \
        jmp     wms_openssl_resolve;                                                               \
        .size   name, .-name;                                                                      \
        .data;                                                                                     \
        .p2align 3;                                                                                \
name##_wms_entry:                                                                                  \
        .quad   name##_wms_first;                                                                  \
        .quad   name##_wms_name;                                                                   \
        .section .rodata;                                                                          \
name##_wms_name:                                                                                   \
        .asciz  #name;
#include "wmsclient/openssl/OpenSslFunctions.h"

        .section .note.GNU-stack, "", @progbits
