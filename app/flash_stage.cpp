/*
 * Keeps one constant description per stage and hands out references to these two objects, found by
 * name, by step or by payload member.
 */
#include "app/flash_stage.h"

#include "modem/flash_mode.h"

namespace {

// Values match the fields of FlashStage by position, so a field reordered there must be moved here
// and in Main too.
const FlashStage Boot{
    true,
    PayloadMember::Boot,
    FlashStep::CutOutBoot,
    FlashStep::ExpandBoot,
    FlashStep::EnterBootFlashMode,
    FlashStep::UploadBoot,
    FlashStep::BootVerdict,
    1,
    msgFlashingBoot,
    CheckBootModel,
    false,
    true,
    FlashStep::BetweenStages,
    BootVerdictPauseMs,
    true,
};

const FlashStage Main{
    false,
    PayloadMember::Main,
    FlashStep::CutOutMain,
    FlashStep::ExpandMain,
    FlashStep::EnterMainFlashMode,
    FlashStep::UploadMain,
    FlashStep::MainVerdict,
    2,
    msgFlashingMain,
    CheckMainModel,
    true,
    false,
    FlashStep::EndOfRun,
    MainVerdictPauseMs,
    false,
};

}  // namespace

const FlashStage& BootStage() { return Boot; }
const FlashStage& MainStage() { return Main; }

const FlashStage& StageOf(FlashStep step) {
  switch (step) {
    case FlashStep::CutOutBoot:
    case FlashStep::ExpandBoot:
    case FlashStep::EnterBootFlashMode:
    case FlashStep::UploadBoot:
    case FlashStep::BootVerdict: return Boot;
    // A new boot step needs its own case above, or it would count as part of the main stage.
    default: return Main;
  }
}

const FlashStage& StageOf(PayloadMember member) { return member == PayloadMember::Boot ? Boot : Main; }
