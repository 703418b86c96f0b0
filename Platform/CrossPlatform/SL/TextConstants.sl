// Constants of the "font" effect (slot 8, 48 bytes), shared with the
// engine's TextConstants record.
#ifndef TEXT_CONSTANTS_SL
#define TEXT_CONSTANTS_SL

CONSTANT_BUFFER(TextConstants, 8)
{
	vec4 colour;     // 0
	vec4 background; // 16: alpha 0 means no background
	vec4 rect;       // 32: the line in clip space: left, bottom, width, height
};

#endif
