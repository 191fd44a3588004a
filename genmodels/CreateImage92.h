// Create Image of the 92/190 family: the 28-row step table, the family's own steps among the
// framework's, and its installation as the model's mode-0 operation.
#pragma once

#include <string>
#include <vector>

#include "gen/api/CreateImage.h"
#include "gen/api/ImageFile.h"
#include "gen/api/RecordCoding.h"

class OperationContext;
struct CreateImageBuild;
struct AptRecord;

// The APT word's flag beside the offset of an entry with frequency items.
constexpr uint32_t kWordHasComms92 = 0x80000000u;
// The title of the operation without its padding, or the default title.
std::string OperationTitle(const OperationContext& c);
// The family's rwy/com table (18-bit offsets), its entries coded by `code`.
StepStatus WriteAirportEntries(OperationContext& c, CreateImageBuild& b, AirportEntryCoder code);
// APT record i of the build with its table flags, coded by the section's `coder` (`cityFallback`:
// an absent city takes the facility's pointer) with its airport's word, or with a zero word
// (`zeroWord`) for PutAirportWord92 to put the word in later.
GenResult EncodeAptWith92(const CreateImageBuild& b, const PointSectionCoder& coder, size_t i, bool cityFallback,
                          bool zeroWord, uint8_t* out, Ident7* ident);
// Puts airport i's word into its APT record coded with a zero word (an AirportWordPut).
bool PutAirportWord92(const CreateImageBuild& b, size_t i, uint8_t* record);
// The same for VOR record i.
GenResult EncodeVorWith92(const CreateImageBuild& b, const PointSectionCoder& coder, size_t i, bool cityFallback,
                          uint8_t* out, Ident7* ident);

// The family's own steps.
StepStatus CountApts92(OperationContext& c, CreateImageBuild& b);
StepStatus CountInts92(OperationContext& c, CreateImageBuild& b);
StepStatus CountNdbs92(OperationContext& c, CreateImageBuild& b);
StepStatus CountVors92(OperationContext& c, CreateImageBuild& b);
StepStatus WriteRwyComApprTable92(OperationContext& c, CreateImageBuild& b);
StepStatus WriteAptRecords92(OperationContext& c, CreateImageBuild& b);
StepStatus WriteVorRecords92(OperationContext& c, CreateImageBuild& b);
StepStatus WriteImageHeader92(OperationContext& c, CreateImageBuild& b);

// The 28 rows in order.
std::vector<CreateImageRow> CreateImageTable92();

void InstallCreateImage92(GenModel& model);
