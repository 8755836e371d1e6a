#pragma once
// The node converters that the type catalogue keeps for the JSON and XML conversions of property
// tables and editable resources. The catalogue owns them and destroys them through these bases; the
// conversions add their operations here.
namespace qoz::qot {

class CConverterPropTableToJSON {
 public:
  virtual ~CConverterPropTableToJSON() = default;
};

class CConverterJSONToPropTable {
 public:
  virtual ~CConverterJSONToPropTable() = default;
};

class CConverterEditResToJSON {
 public:
  virtual ~CConverterEditResToJSON() = default;
};

class CConverterJSONToEditRes {
 public:
  virtual ~CConverterJSONToEditRes() = default;
};

class CConverterXMLToEditRes {
 public:
  virtual ~CConverterXMLToEditRes() = default;
};

class CConverterEditResToXML {
 public:
  virtual ~CConverterEditResToXML() = default;
};

}  // namespace qoz::qot
