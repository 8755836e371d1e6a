#pragma once
// The node converters that the type catalogue keeps for the JSON and XML conversions of editable
// resources (res/FormatConvert.h). Each converter moves one value between an editable cell and a
// cJSON item or a RapidXML node; the document routines walk whole documents and pick a converter
// per value through the catalogue's lookups. The catalogue owns them and destroys them through
// these bases. The two property-table lists stay empty.
#include "qot/strings/HashString.h"

struct cJSON;

namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_attribute;
template <class Ch>
class xml_document;
}  // namespace rapidxml

namespace qoz::res {
class CEditResRef;
class CResLock;
}  // namespace qoz::res

namespace qoz::qot {

using TXMLNode = rapidxml::xml_node<char>;
using TXMLAttribute = rapidxml::xml_attribute<char>;
using TXMLDocument = rapidxml::xml_document<char>;

class CConverterPropTableToJSON {
 public:
  virtual ~CConverterPropTableToJSON() = default;
};

class CConverterJSONToPropTable {
 public:
  virtual ~CConverterJSONToPropTable() = default;
};

// A cell to a new JSON item, appended to the parent array (item flag 1) or added to the parent
// object under the name (any other flag).
class CConverterEditResToJSON {
 public:
  virtual ~CConverterEditResToJSON() = default;
  virtual void ConvertLock(cJSON* parent, const res::CResLock& cell, const char* name, int item) = 0;
  virtual void ConvertEdit(cJSON* parent, const res::CEditResRef& cell, const char* name, int item) = 0;
};

// A JSON item to a cell: added to a dictionary under the item's name as a case-insensitive id, or
// appended to an array.
class CConverterJSONToEditRes {
 public:
  virtual ~CConverterJSONToEditRes() = default;
  virtual void ConvertMember(res::CEditResRef& parent, const cJSON* item) = 0;
  virtual void ConvertItem(res::CEditResRef& parent, const cJSON* item) = 0;
};

// An XML node or attribute to cells of the parent dictionary.
class CConverterXMLToEditRes {
 public:
  virtual ~CConverterXMLToEditRes() = default;
  virtual void Convert(res::CEditResRef& parent, const TXMLNode* node, const TXMLAttribute* attribute,
                       const char* name, const HashStringNS& key) = 0;
};

// A cell's text to the attribute, or else the node, of a document being built; the document's pool
// holds the texts.
class CConverterEditResToXML {
 public:
  virtual ~CConverterEditResToXML() = default;
  virtual void Convert(TXMLDocument* document, TXMLNode* node, TXMLAttribute* attribute,
                       const res::CEditResRef& cell, const char* name) = 0;
};

}  // namespace qoz::qot
