/* Compiled, never run: Brenlo.h must be valid strict C99. */
#include "Brenlo.h"

uint32_t (*const brenloHeaderCheck)(void) = cpConnectDriver;
