// The LUMA and the Tarn in every form of their audio function (one device with input and output,
// an output-only and an input-only device, or one direction alone): each handset claims its own
// devices by location, never those of a handset of the same name at another location, and the
// current handset's input and output are routed into the virtual devices and given to the
// recorder.
#include <gtest/gtest.h>

#include <cstdio>

#include "controlcenter/core/KROAudioRouter.h"
#include "tests/controlcenter/core/HandsetFixture.h"

using namespace kavro::test;
using foundation::seconds;
using handsets::AudioForm;

namespace {

class HandsetAudioForms : public HandsetFixture {};

}  // namespace

TEST_F(HandsetAudioForms, EachFormIsClaimedByLocationAndRouted) {
  startRecordingCommands();
  struct Form {
    AudioForm form;
    const char* name;
  };
  uint32_t location = 0x14100000;
  for (const char* model : {"LUMA", "Tarn"}) {
    for (const Form& f : {Form{AudioForm::Both, "both"}, Form{AudioForm::Split, "split"},
                          Form{AudioForm::InputOnly, "input only"}, Form{AudioForm::OutputOnly, "output only"}}) {
      SCOPED_TRACE(std::string(model) + ", " + f.name);
      // A handset of the same model and name at another location comes first.
      auto decoy = handsets::makeHandset(model, location);
      auto handset = handsets::makeHandset(model, location + 0x100000);
      for (auto* h : {decoy.get(), handset.get()}) {
        h->setAudioForm(f.form);
        hotPlug(*h);
        ASSERT_TRUE(loop.runUntil([&] { return listedPhone<kro::KROPhone>(h->locationID()) != nullptr; }, seconds(10)));
      }
      loop.runFor(seconds(0.5));
      kro::KROPhone& phone = *listedPhone<kro::KROPhone>(handset->locationID());
      EXPECT_EQ(monitor().currentPhone(), &phone);
      EXPECT_EQ(phone.relatedAudioDeviceIDs(), handset->audioDevices());
      EXPECT_EQ(listedPhone<kro::KROPhone>(decoy->locationID())->relatedAudioDeviceIDs(), decoy->audioDevices());
      char identifier[64];
      std::snprintf(identifier, sizeof identifier, "KAVROUSBAudio:%s:%X", handset->productName().c_str(), handset->locationID());
      EXPECT_EQ(phone.audioDeviceIdentifier(), identifier);

      // The recorder hears of the handset's own devices, each in its direction, and the routes
      // take them.
      Texts expected;
      std::optional<std::string> input, output;
      for (const auto id : handset->audioDevices()) {
        const auto device = controller->audioDeviceMonitor()->getAudioDeviceByID(id);
        ASSERT_TRUE(device);
        if (device->inputChannel() > 0) {
          input = device->uid();
          expected.push_back("SET AUDIO_IN " + *input);
        }
        if (device->outputChannel() > 0) {
          output = device->uid();
          expected.push_back("SET AUDIO_OUT " + *output);
        }
      }
      EXPECT_EQ(input.has_value(), f.form != AudioForm::OutputOnly);
      EXPECT_EQ(output.has_value(), f.form != AudioForm::InputOnly);
      Texts told;
      for (const auto& command : recorderCommands)
        if (command.find(identifier) != std::string::npos) told.push_back(command);
      EXPECT_EQ(told, expected);
      if (input) { EXPECT_EQ(controller->audioRouter()->microphoneSrcUid(), input); }
      if (output) { EXPECT_EQ(controller->audioRouter()->speakerDestUid(), output); }

      decoy->unplug();
      handset->unplug();
      loop.runFor(seconds(1));
      EXPECT_TRUE(monitor().connectedPhones().empty());
      recorderCommands.clear();
      location += 0x200000;
    }
  }
}
