#pragma once
// The kit's table: named, typed columns and rows keyed by a u32 id, with filter queries over them.
// On a bit stream:
//   table        [u16 column count][per column: string name, u8 type][u32 row count]
//                [per row: u32 id, then each cell in column order]
//   cell         [bit empty]; when not empty: numeric a double, text and binary [u32 bytes][bytes];
//                pointer cells carry nothing across (a pointer means nothing to another process)
//                and read back empty
//   filter query [string column name][u32 column index][u8 operation][u8 cell type][cell]
// Readers bound every count by the bits left before they take memory for it.
// The kit is the project's stand-in for a platform library, so its insides use the standard
// containers on the platform heap.
#include <map>
#include <string>
#include <vector>

#include "com/kit/RakString.h"

namespace qoz::com::kit {

class Table {
 public:
  enum ColumnType : u8 { NUMERIC = 0, STRING = 1, BINARY = 2, POINTER = 3 };
  static constexpr u32 kNoColumn = 0xFFFFFFFFu;
  // The widest table a reader takes unless told otherwise.
  static constexpr u32 kDefaultMaxColumns = 256;

  struct Cell {
    bool isEmpty = true;
    double i = 0;
    // Text (terminated, size counts the terminator) or binary bytes.
    std::vector<char> c;
    void* ptr = nullptr;

    void Clear();
    void Set(double value);
    void Set(int value) { Set(double(value)); }
    void Set(unsigned value) { Set(double(value)); }
    void Set(const char* text);
    void Set(const char* bytes, u32 size);
    void SetPtr(void* p);
    bool Get(double* out) const;
    bool Get(int* out) const;
    // The text, "" when empty or not a text.
    const char* GetText() const { return isEmpty || c.empty() ? "" : c.data(); }
    u32 GetSize() const { return u32(c.size()); }
    bool EqualTo(const Cell& other, ColumnType type) const;
  };

  struct ColumnDescriptor {
    std::string columnName;
    ColumnType columnType = NUMERIC;
  };

  struct Row {
    std::vector<Cell> cells;
    // Convenience for pointer columns.
    void UpdateCell(u32 column, double value) { if (column < cells.size()) cells[column].Set(value); }
    void UpdateCell(u32 column, const char* text) { if (column < cells.size()) cells[column].Set(text); }
    void UpdateCell(u32 column, u32 size, const char* bytes) { if (column < cells.size()) cells[column].Set(bytes, size); }
    void UpdateCellPtr(u32 column, void* p) { if (column < cells.size()) cells[column].SetPtr(p); }
  };

  enum FilterQueryType : u8 {
    QF_EQUAL = 0,
    QF_NOT_EQUAL = 1,
    QF_GREATER_THAN = 2,
    QF_GREATER_THAN_EQ = 3,
    QF_LESS_THAN = 4,
    QF_LESS_THAN_EQ = 5,
    QF_IS_EMPTY = 6,
    QF_NOT_EMPTY = 7,
  };

  // A condition on one column, named by name (when the name is not empty) or by index. The cell is
  // the query's own value, held elsewhere (the rooms code keeps arrays of them).
  struct FilterQuery {
    char columnName[64] = {};
    u32 columnIndex = kNoColumn;
    Cell* cellValue = nullptr;
    FilterQueryType operation = QF_EQUAL;
    // The type the cell holds on the wire.
    ColumnType cellType = NUMERIC;
  };

  Table() = default;
  Table(const Table& other);
  Table& operator=(const Table& other);
  ~Table();

  // The index of the new column, or of the existing one of that name; kNoColumn for an empty name.
  u32 AddColumn(const char* name, ColumnType type);
  void RemoveColumn(u32 index);
  u32 ColumnIndex(const char* name) const;
  const char* ColumnName(u32 index) const;
  ColumnType GetColumnType(u32 index) const;
  u32 GetColumnCount() const { return u32(mColumns.size()); }
  const std::vector<ColumnDescriptor>& GetColumns() const { return mColumns; }

  // Null when the id is taken.
  Row* AddRow(u32 rowId);
  Row* AddRow(u32 rowId, const std::vector<Cell>& cells);
  bool RemoveRow(u32 rowId);
  Row* GetRowByID(u32 rowId) const;
  // The row at a position in id order, with its id; null past the end.
  Row* GetRowByIndex(u32 index, u32* rowId) const;
  u32 GetRowCount() const { return u32(mRows.size()); }
  const std::map<u32, Row*>& GetRows() const { return mRows; }
  bool UpdateCell(u32 rowId, u32 column, double value);
  bool UpdateCell(u32 rowId, u32 column, const char* text);
  bool UpdateCell(u32 rowId, u32 column, u32 size, const char* bytes);
  bool UpdateCellPtr(u32 rowId, u32 column, void* p);
  void Clear();

  // Rows that pass every filter (of the given row ids, or all rows when none are given) go into the
  // result with the given columns (all when none are given). A filter on an unknown column fails
  // every row.
  void QueryTable(const u32* columnIndices, u32 numColumns, const FilterQuery* filters, u32 numFilters,
                  const u32* rowIds, u32 numRowIds, Table* result) const;
  bool RowPasses(const Row& row, const FilterQuery* filters, u32 numFilters) const;

  static void SerializeTable(const Table& table, BitStream* bs);
  // False (the table left empty) when the stream holds no whole table or it has more columns than
  // maxColumns.
  static bool DeserializeTable(BitStream* bs, Table* table, u32 maxColumns = kDefaultMaxColumns);
  static void SerializeCell(const Cell& cell, ColumnType type, BitStream* bs);
  static bool DeserializeCell(BitStream* bs, Cell* cell, ColumnType type);
  static void SerializeFilterQuery(const FilterQuery& query, BitStream* bs);
  // Reads into the query's own cell, which must be set.
  static bool DeserializeFilterQuery(BitStream* bs, FilterQuery* query);

 private:
  std::vector<ColumnDescriptor> mColumns;
  std::map<u32, Row*> mRows;
};

}  // namespace qoz::com::kit
