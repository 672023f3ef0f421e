/*
 * Lists load errors and warnings in a modal dialog, errors first. Once InstallLoadWarningsDialog
 * has run, the shell's command leads to ShowLoadWarningsDialog, which merges both lists into rows
 * and fills the form before showing it.
 */
#include "ui/FormLoadWarnings.h"

#include <memory>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

std::vector<TLoadWarningRow> LoadWarningRows(const TStringList& Errors, const TStringList& Warnings) {
  std::vector<TLoadWarningRow> Rows;
  Rows.reserve(size_t(Errors.GetCount() + Warnings.GetCount()));
  for (int32_t I = 0; I < Errors.GetCount(); ++I) Rows.push_back({Errors[I], lwError});
  for (int32_t I = 0; I < Warnings.GetCount(); ++I) Rows.push_back({Warnings[I], lwWarning});
  return Rows;
}

TLoadWarningsForm::~TLoadWarningsForm() { BeforeDestruction(); }

void TLoadWarningsForm::AddRow(const std::string& Text, TLoadWarningKind Kind) {
  TListItem* Item = List->GetItems().Add();
  Item->SetCaption(Text);
  // The kind's numeric value is the state index, so reordering the enum changes the index each row
  // gets.
  Item->SetStateIndex(Kind);
  // Refitted after each row, whose text may be the longest so far.
  FitListColumn(List);
}

void TLoadWarningsForm::AddError(const std::string& Text) { AddRow(Text, lwError); }

void TLoadWarningsForm::AddWarning(const std::string& Text) { AddRow(Text, lwWarning); }

void TLoadWarningsForm::FormCreate(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
}

void TLoadWarningsForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->SaveForm(this);
}

void ShowLoadWarningsDialog(const TStringList& Errors, const TStringList& Warnings) {
  const std::vector<TLoadWarningRow> Rows = LoadWarningRows(Errors, Warnings);
  // With nothing to report no form is made, so callers may pass two empty lists.
  if (Rows.empty()) return;
  // The unique_ptr destroys the form on return, although Application is passed to CreateForm.
  std::unique_ptr<TLoadWarningsForm> Form(CreateForm<TLoadWarningsForm>(Application));
  for (const TLoadWarningRow& Row : Rows) {
    if (Row.Kind == lwError)
      Form->AddError(Row.Text);
    else
      Form->AddWarning(Row.Text);
  }
  Form->ShowModal();
}

void InstallLoadWarningsDialog() {
  // Replaces any handler set before; the lambda captures nothing that could go out of scope.
  ShellCommands().ShowLoadWarnings = [](const TStringList& Errors, const TStringList& Warnings) {
    ShowLoadWarningsDialog(Errors, Warnings);
  };
}
