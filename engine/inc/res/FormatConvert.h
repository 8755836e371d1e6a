#pragma once
// Editable resources to and from JSON (through cJSON) and XML (through RapidXML). JSON objects are
// dictionaries keyed by case-insensitive ids, arrays are arrays of cells; an XML element is a
// dictionary under its name (a string key) holding "Attributes" and "Value" (docs/formats.md).
// The per-value converters live in the type catalogue, filled by FillFormatConverters.
//
// Documents come from outside (web replies): nesting deeper than kMaxFormatDepth levels is
// refused whole, with a message that GetFormatError gives.
#include "qot/ptable/CUtilTypeConverters.h"
#include "qot/types.h"

namespace qoz::res {
class EditRes;
class CEditResRef;
}  // namespace qoz::res

namespace qoz::qot {

class CUtilTypes;
class CDynamicMemOutputStream;

constexpr u32 kMaxFormatDepth = 256;

// Registers the 21 converters, after the value types.
void FillFormatConverters(CUtilTypes& types);

// What the last refused document was refused for; "" after a success.
const char* GetFormatError();

// cJSON's kinds as the converters key them: 0 false, 1 true, 2 null, 3 number, 4 string, 5 array,
// 6 object; -1 for what has none of these.
int JSONItemKind(const cJSON* item);

// ---- JSON ----
// 1 when the text parsed and filled the resource; 0 (resource unchanged) when it does not parse or
// nests too deep.
int JSONToEditRes(res::EditRes* resource, const char* text);
// Fills the root cell: a root array without a name makes it an array of the converted elements,
// anything else adds the root's members under their names. False without a root or a resource,
// or when the tree nests too deep (nothing added).
bool JSONNodeToEditRes(res::EditRes* resource, const cJSON* root);
// The cell (an array or, for anything else, an object) printed into the stream with its NUL; 1.
// When it is empty or cannot be printed, "{}" with its NUL and 0.
int EditResToJSON(CDynamicMemOutputStream* stream, const res::CEditResRef& cell, bool formatted);
// The same into a buffer, copied only when it fits with its NUL; false when nothing was copied.
bool EditResToJSONText(char* buffer, u32 size, const res::CEditResRef& cell, bool formatted);
bool EditResChildrenToJSON(cJSON* container, const res::CEditResRef& cell);
bool EditResNodeToJSON(cJSON* parent, const char* name, const res::CEditResRef& cell, bool element);
// A null cell appended (element) or added under the name (the empty id when null).
void AddJSONNull(res::CEditResRef& parent, const char* name, bool element);

// ---- XML ----
// Parses the text in place (it must end with a NUL) with declarations, comments, doctypes and
// processing instructions kept and closing tags checked. 1 on success; 0 for null or empty text, a
// null document, a syntax error or nesting too deep. Text after the first top-level node that
// does not open a node ends the document.
int ParseXML(char* text, TXMLDocument* document);
// Each top-level element and text converted into the root cell; 1, or 0 when either is null.
int XMLToEditRes(res::EditRes* resource, const TXMLDocument* document);
// The dictionary's pairs printed as XML with its NUL; 1, or 0 (nothing written) for a null stream,
// an empty cell or a document that cannot be built.
int EditResToXML(CDynamicMemOutputStream* stream, const res::CEditResRef& cell);
bool EditResToXMLDocument(TXMLDocument* document, const res::CEditResRef& dict);
bool EditResNodeToXML(TXMLDocument* document, TXMLNode* parent, TXMLAttribute* attribute, const char* name,
                      const res::CEditResRef& cell);

// A document made and freed through the engine's memory (its node pool too).
TXMLDocument* CreateXMLDocument();
void DestroyXMLDocument(TXMLDocument* document);

}  // namespace qoz::qot
