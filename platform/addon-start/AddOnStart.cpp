// Start code linked into every add-on. An add-on is a shared object, so
// that the host can load it, that also names the dynamic loader and has an
// entry point, so that it runs as a program when started directly (the C
// library's own shared object is built the same way). When it is started,
// the dynamic loader maps it and its libraries and jumps to the entry below,
// which hands over to the C library exactly as an executable's own start
// code does: constructors run, then main, then exit with main's result.
// When the host loads it instead, none of this runs.

#ifndef WELLKIT_INTERPRETER
#error "WELLKIT_INTERPRETER must name the dynamic loader"
#endif

// The request for the dynamic loader: a PT_INTERP segment in a shared object.
extern "C" __attribute__((section(".interp"), used, visibility("hidden")))
const char wellkit_addon_interpreter[] = WELLKIT_INTERPRETER;

// The entry receives the kernel's initial stack (argc, argv, envp, auxv)
// and, in the register the ABI names, the loader's finaliser. It calls
// __libc_start_main(main, argc, argv, init, fini, rtld_fini, stack_end)
// with no init or fini of its own, so the C library runs the add-on's
// initialisers from its dynamic section.
#if defined(__x86_64__)
asm(R"(
	.text
	.globl wellkit_addon_start_entry
	.hidden wellkit_addon_start_entry
	.type wellkit_addon_start_entry, @function
wellkit_addon_start_entry:
	xor %ebp, %ebp
	mov %rdx, %r9
	pop %rsi
	mov %rsp, %rdx
	and $-16, %rsp
	push %rax
	push %rsp
	xor %r8d, %r8d
	xor %ecx, %ecx
	lea main(%rip), %rdi
	call *__libc_start_main@GOTPCREL(%rip)
	hlt
	.size wellkit_addon_start_entry, . - wellkit_addon_start_entry
)");
#elif defined(__aarch64__)
asm(R"(
	.text
	.globl wellkit_addon_start_entry
	.hidden wellkit_addon_start_entry
	.type wellkit_addon_start_entry, %function
wellkit_addon_start_entry:
	mov x29, #0
	mov x30, #0
	mov x5, x0
	ldr x1, [sp]
	add x2, sp, #8
	mov x6, sp
	mov x3, #0
	mov x4, #0
	adrp x0, main
	add x0, x0, :lo12:main
	bl __libc_start_main
	brk #0
	.size wellkit_addon_start_entry, . - wellkit_addon_start_entry
)");
#else
#error "add-on start code is written for x86_64 and aarch64"
#endif
