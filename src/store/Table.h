// Table component: one cursor on one table file, as the window's components
// use them. Named by DatabaseName (alias or folder), TableName (file) and
// SessionName; ordered by an index (IndexName or IndexFieldNames); optionally a
// detail of a master component; optionally filtered ("Field = 'text'").
//
// All operations may throw store::Error with a Portuguese message.
// Thread-safety: none; the window's thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "store/StoreError.h"
#include "store/EditBuffer.h"
#include "store/TableRegistry.h"

namespace store {

class Engine;

// A field's name as a caller gives it: mostly a literal, looked up once per
// opened file by its address (no text made for each row's read), so a
// `const char*` must keep its text for the table's life, as literals do; any
// other text is passed as a QString and looked up by its value. Only lives
// for the call it is passed to.
class FieldName {
 public:
  FieldName(const char* literal) : literal_(literal) {}
  FieldName(const QString& name) : string_(&name) {}
  const char* literal() const { return literal_; }
  const QString* string() const { return string_; }

 private:
  const char* literal_ = nullptr;
  const QString* string_ = nullptr;
};

class Table : private TableRegistry::Member {
 public:
  // `name` is the component's name (ContasPR, Parc, ...), used in messages.
  // The component joins the engine's registry until it is destroyed.
  Table(Engine& engine, QString name);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const QString& name() const;

  // Design-time properties. Changing the place of an open table is refused.
  void setDatabaseName(const QString& aliasOrFolder);
  QString databaseName() const;
  void setTableName(const QString& file);
  QString tableName() const;
  void setSessionName(const QString& session);  // "" = the default session
  QString sessionName() const;

  // Index selection: by name ("" = primary) or by field list ("A;B").
  // Each replaces the other; on an open table the order changes at once and
  // the cursor goes to the first record.
  void setIndexName(const QString& index);
  QString indexName() const;
  void setIndexFieldNames(const QString& fields);
  QString indexFieldNames() const;

  // Master-detail: only the records whose `masterFields` equal the master's
  // current record (on this table's index fields) are visible.
  void setMasterSource(Table* master, const QString& masterFields);

  // Filter: "Field = 'text'" only; anything else is the engine's error (at open
  // or when set on an open table). An empty text lets every record through.
  void setFilter(const QString& text);
  QString filter() const;
  void setFiltered(bool on);
  bool filtered() const;

  // Read-only components never write their file in any byte.
  void setReadOnly(bool ro);
  bool readOnly() const;

  // 1. Open / close. Close discards an unposted record.
  void open();
  void close();
  bool active() const;

  // 2. Navigation.
  void first();
  void next();
  bool eof() const;
  int recordCount() const;  // visible records

  // 3. Reads by field name. Empty reads as "", 0, date 0. A date read as text
  // comes in the workstation's short date form.
  QString asString(FieldName field) const;
  double asFloat(FieldName field) const;
  double asDateTime(FieldName field) const;  // day number from 30/12/1899
  int asInteger(FieldName field) const;
  bool isNull(FieldName field) const;
  // !asString(field).isEmpty(), without the text where the field's type
  // tells (a date or a number of the record shown).
  bool hasText(FieldName field) const;

  // 4. Writes (Edit or Insert state). Text is converted to the field's type;
  // empty text leaves the field empty.
  void setAsString(FieldName field, const QString& value);
  void setAsFloat(FieldName field, double value);
  void setAsDateTime(FieldName field, double dayNumber);
  void setAsInteger(FieldName field, int value);
  void clearField(FieldName field);
  // setAsString(field, from.asString(fromField)), the same in every case;
  // a text copied from a text field goes as it is read, without the trip
  // through QString and back (the builders copy several a row).
  void setAsStringFrom(FieldName field, const Table& from, FieldName fromField);

  // 5. Exact key on the current index; found record becomes current.
  bool findKey(const QVariantList& values);
  // 6. Nearest key at least `values`; at end when there is none.
  void findNearest(const QVariantList& values);
  // Reading ahead: hints that records are about to be read one at a time.
  // They are read now, in the order of the file, so that neighbouring ones
  // cost one read. Nothing moves; a table open for writing reads as before.
  // The records of the view from the current one on, at most `most`, up to
  // the last whose key (on the fields given) is not past `upTo`; returns how
  // many (0 at the end). The filter is not looked at: it costs a read per
  // record, which is what this saves.
  // As next() walks them, the memory of the record a few rows on (and of
  // the one readAheadLookups() found for it) is asked for ahead of its read.
  int readAhead(const QVariantList& upTo, int most);
  // The reads about to come walk the records from the first key `from` to
  // `upTo`, at most `most` of them: an order still to be made (a table just
  // opened) reads them while it proves its cache, and readAhead() then has
  // them. A hint: nothing moves, and what is read stays the same.
  void expectRange(const QVariantList& from, const QVariantList& upTo, int most);
  // The records whose key on this table's index equals field `field` of the
  // records `from` read ahead last (the lookups a scan of `from` makes).
  void readAheadLookups(const Table& from, FieldName field);

  // 7-9. Record states.
  void append();
  void edit();
  void post();
  void cancel();
  DataSetState state() const;

  // 10. Delete all records, open or closed.
  void emptyTable();

  // Rows appended by a builder's loop over many, made straight in the
  // table's bytes: fields named once (field()), each row started blank
  // (start()), its fields set with the same values and errors as the
  // setters above give a row appended, read back as asString/asFloat read
  // it, and appended as post() appends it. Each field is written into the
  // row's bytes as it is set; a text whose bytes read back as they are, and
  // a date, go as their bytes. Where that cannot be (a caller that works on
  // the component's row too, a table not open, read-only, editing, with a
  // master or an auto-increment field) the rows go through append(), the
  // setters and post() themselves: inBytes() tells which.
  class Rows {
   public:
    explicit Rows(Table& t, bool wantBytes = true);
    bool inBytes() const { return inBytes_; }
    int field(FieldName name) const;
    void start();
    void setAsFloat(int field, double value);
    void setAsDateTime(int field, double dayNumber);
    void setAsString(int field, const QString& value);
    void setAsStringFrom(int field, const Table& from, FieldName fromField);
    QString asString(int field) const;
    double asFloat(int field) const;
    void post();

   private:
    // The field's value being set (the component's own, on its way); done()
    // then writes it into the row's bytes.
    px::Value& slot(int field);
    void done(int field);
    px::Value valueOf(int field) const;
    Table& t_;
    bool inBytes_ = false;
    std::vector<uint8_t> record_;
    std::vector<px::Value> values_;
    std::vector<uint8_t> asBytes_;  // set as bytes: read back from record_
  };

  // A fill of an open table: until endFill() (or close) its file stays locked
  // for this component and the rows posted are written a block at a time.
  // Other programs, and other components on the same file, wait meanwhile.
  void beginFill();
  void endFill();
  // Ends the fill when it goes out of scope, also on an error.
  class Fill {
   public:
    explicit Fill(Table& t) : t_(t) { t.beginFill(); }
    ~Fill();
    Fill(const Fill&) = delete;
    Fill& operator=(const Fill&) = delete;
    void end() { t_.endFill(); }

   private:
    Table& t_;
  };

 private:
  struct Impl;
  std::unique_ptr<Impl> d;

  // TableRegistry::Member
  QString sessionOfMember() const override;
  void closeMember() override;
  void engineGone() override;
  void memberGone(const TableRegistry::Member* gone) override;
};

}  // namespace store
