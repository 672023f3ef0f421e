#pragma once
// The program of one entry as a singly linked list of statements in source
// order, in which section expressions mark where each section begins; and the
// stack of open block constructs that the checker keeps while it walks it.

#include <cstdint>
#include <memory>

#include "compiler/CompExpressions.h"
#include "compiler/CompTokens.h"

class TFormulaSection;

// The label of a section in the statement list.
class TSectionExpression : public TAbstractExpression {
public:
  TSectionExpression(const TSourcePosition& Position, TFormulaSection* Section)
      : TAbstractExpression(Position, esSection), FSection(Section) {}
  TFormulaSection* GetSection() const { return FSection; }

private:
  TFormulaSection* FSection;
};

// Owns its expression, which may be absent.
struct TExpressionNode {
  std::unique_ptr<TExpression> Expression;
  TExpressionNode* Next = nullptr;
};

enum TExpressionAddStartPosition : uint8_t { spBeforeGlobal, spAfterGlobal };

class TExpressionList : public TObject {
public:
  TExpressionList() = default;
  TExpressionList(const TExpressionList&) = delete;
  TExpressionList& operator=(const TExpressionList&) = delete;
  ~TExpressionList() override;

  TExpressionNode* GetFirst() const { return FFirst; }
  TExpressionNode* GetLast() const { return FLast; }

  // Appends; returns the new node.
  TExpressionNode* Add(std::unique_ptr<TExpression> Expression);
  // After Node, or at the head when Node is none; returns the new node.
  TExpressionNode* InsertAfter(TExpressionNode* Node, std::unique_ptr<TExpression> Expression);
  // Puts a generated statement at the start of the first section: after the
  // label (after the global section's when asked and a later section
  // exists), a setting among the settings by falling order (newest first
  // among equals), anything else after the array initialisations and
  // settings. At the head when the list does not start with a label.
  TExpressionNode* InsertAtStart(std::unique_ptr<TExpression> Expression, TExpressionAddStartPosition Start);
  // The node of Section's label; when the walk meets BeforeSection's label
  // first, a label for Section (at that label's position) is put in front of
  // it. None when neither label is present.
  TExpressionNode* FindOrInsertSection(TFormulaSection* Section, TFormulaSection* BeforeSection);
  // Unlinks and frees Node with its expression; Previous is none when Node is
  // the first. Nothing happens for no node.
  void Remove(TExpressionNode* Previous, TExpressionNode* Node);
  void Clear();

private:
  TExpressionNode* FFirst = nullptr;
  TExpressionNode* FLast = nullptr;
};

struct TConstructNode {
  TConstructNode* Next = nullptr;
  // A TKeyword value.
  int32_t Kind = 0;
  int32_t Value1 = 0;
  int32_t Value2 = 0;
};

// The open IF, WHILE and REPEAT blocks; the checker turns an IF record into an
// ELSE record by writing the top's kind.
class TConstructList : public TObject {
public:
  TConstructList() = default;
  TConstructList(const TConstructList&) = delete;
  TConstructList& operator=(const TConstructList&) = delete;
  ~TConstructList() override { Clear(); }

  void Push(int32_t Kind);
  // Nothing when empty.
  void Pop();
  void Clear();
  // None when empty.
  TConstructNode* GetTop() const { return FTop; }

private:
  TConstructNode* FTop = nullptr;
};
