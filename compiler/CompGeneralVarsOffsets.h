#pragma once
// Offsets into the fractal-variables records for code written in assembly:
// plain macros, so that .S files can include this header. KX_RC_* are
// relative to the routine-constants block at KX_FV_ROUTINE_CONSTANTS.
// CompGeneralVars.h checks each one against offsetof.

#define KX_FV_SCRATCH 0
#define KX_FV_ROUTINE_CONSTANTS 8
#define KX_RC_LNTWO 0
#define KX_RC_HALFLNTWO 10
#define KX_RC_LOG2E 20
#define KX_RC_PI 30
#define KX_RC_HALFPI 40
#define KX_RC_ONE 50
#define KX_RC_HALF 54
#define KX_RC_CW_DOWN 58
#define KX_RC_CW_UP 60
#define KX_RC_CW_TRUNC 62
#define KX_FV_CONTROL_WORD 122
