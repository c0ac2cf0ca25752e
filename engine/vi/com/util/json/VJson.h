// The engine's small JSON tree codec over code page 0 (double-byte) text.
#pragma once

namespace _tavin_vi {

// Node types.
enum {
    VJson_False = 0,
    VJson_True = 1,
    VJson_NULL = 2,
    VJson_Number = 3,
    VJson_String = 4,
    VJson_Array = 5,
    VJson_Object = 6,
};

// One value. Every node owns its children, valuestring and string (its key as an object
// member). Siblings are linked through next/prev; child is the first child.
struct VJson {
    double valuedouble;
    VJson* next;
    VJson* prev;
    VJson* child;
    unsigned int type;
    char* valuestring;
    int valueint;  // valuedouble truncated toward zero, saturating; 1 for true
    char* string;
};

// Parses 8-bit text; a byte 0x80-0xFF is a lead byte carrying the next byte with it.
// Null on any error. Nesting deeper than VJson_MaxDepth fails the parse.
VJson* VJson_Parse(const char* text);
// Compact text (free with CVMem::Deallocate), or null when memory runs out.
char* VJson_Print(VJson* node);
// Frees the node, its following siblings and everything below them.
void VJson_Delete(VJson* node);

int VJson_GetArraySize(VJson* node);
VJson* VJson_GetArrayItem(VJson* node, int index);
// First member whose key matches ignoring ASCII letter case.
VJson* VJson_GetObjectItem(VJson* object, const char* name);

// Creators return null when the node cannot be allocated.
VJson* VJson_CreateFalse();
VJson* VJson_CreateTrue();
VJson* VJson_CreateArray();
VJson* VJson_CreateObject();
VJson* VJson_CreateNumber(double value);
VJson* VJson_CreateString(const char* text);
VJson* VJson_CreateDoubleArray(const double* values, int count);
VJson* VJson_CreateStringArray(const char** texts, int count);
void VJson_AddItemToArray(VJson* array, VJson* item);
void VJson_AddItemToObject(VJson* object, const char* name, VJson* item);

constexpr int VJson_MaxDepth = 512;

}  // namespace _tavin_vi
