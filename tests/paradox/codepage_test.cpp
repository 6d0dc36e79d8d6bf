// Code pages decode and encode as glibc's iconv has them, whichever converter
// of the system is underneath (iconv on Linux, Windows' own on Windows).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "paradox/Codepage.h"

namespace {

std::string s(const char8_t* u) { return reinterpret_cast<const char*>(u); }

}  // namespace

// The upper half of every single-byte code page (all of 864 from 0x20, whose
// lower half is not plain ASCII), U+FFFD where the byte is no character.
TEST(Codepage, SingleByteTablesAreTheUsualOnes) {
  struct Row {
    unsigned cp;
    const char8_t* upper;
  };
  const Row rows[] = {
      {437, u8"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"},
      {737, u8"ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩαβγδεζηθικλμνξοπρσςτυφχψ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀ωάέήϊίόύϋώΆΈΉΊΌΎΏ±≥≤ΪΫ÷≈°∙·√ⁿ²■\u00A0"},
      {775, u8"ĆüéāäģåćłēŖŗīŹÄÅÉæÆōöĢ¢ŚśÖÜø£Ø×¤ĀĪóŻżź”¦©®¬½¼Ł«»░▒▓│┤ĄČĘĖ╣║╗╝ĮŠ┐└┴┬├─┼ŲŪ╚╔╩╦╠═╬Žąčęėįšųūž┘┌█▄▌▐▀ÓßŌŃõÕµńĶķĻļņĒŅ’\u00AD±“¾¶§÷„°∙·¹³²■\u00A0"},
      {850, u8"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0"},
      {852, u8"ÇüéâäůćçłëŐőîŹÄĆÉĹĺôöĽľŚśÖÜŤťŁ×čáíóúĄąŽžĘę¬źČş«»░▒▓│┤ÁÂĚŞ╣║╗╝Żż┐└┴┬├─┼Ăă╚╔╩╦╠═╬¤đĐĎËďŇÍÎě┘┌█▄ŢŮ▀ÓßÔŃńňŠšŔÚŕŰýÝţ´\u00AD˝˛ˇ˘§÷¸°¨˙űŘř■\u00A0"},
      {855, u8"ђЂѓЃёЁєЄѕЅіІїЇјЈљЉњЊћЋќЌўЎџЏюЮъЪаАбБцЦдДеЕфФгГ«»░▒▓│┤хХиИ╣║╗╝йЙ┐└┴┬├─┼кК╚╔╩╦╠═╬¤лЛмМнНоОп┘┌█▄Пя▀ЯрРсСтТуУжЖвВьЬ№\u00ADыЫзЗшШэЭщЩчЧ§■\u00A0"},
      {857, u8"ÇüéâäàåçêëèïîıÄÅÉæÆôöòûùİÖÜø£ØŞşáíóúñÑĞğ¿®¬½¼¡«»░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ºªÊËÈ\uFFFDÍÎÏ┘┌█▄¦Ì▀ÓßÔÒõÕµ\uFFFD×ÚÛÙìÿ¯´\u00AD±\uFFFD¾¶§÷¸°¨·¹³²■\u00A0"},
      {860, u8"ÇüéâãàÁçêÊèÍÔìÃÂÉÀÈôõòÚùÌÕÜ¢£Ù₧ÓáíóúñÑªº¿Ò¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"},
      {861, u8"ÇüéâäàåçêëèÐðÞÄÅÉæÆôöþûÝýÖÜø£Ø₧ƒáíóúÁÍÓÚ¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"},
      {862, u8"אבגדהוזחטיךכלםמןנסעףפץצקרשת¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"},
      {863, u8"ÇüéâÂà¶çêëèïî‗À§ÉÈÊôËÏûù¤ÔÜ¢£ÙÛƒ¦´óú¨¸³¯Î⌐¬½¼¾«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"},
      {864, u8" !\"#$٪&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~°·∙√▒─│┼┤┬├┴┐┌└┘β∞φ±½¼≈«»ﻷﻸ\uFFFD\uFFFDﻻﻼ\uFFFD\u00A0\u00ADﺂ£¤ﺄ\uFFFD\uFFFDﺎﺏﺕﺙ،ﺝﺡﺥ٠١٢٣٤٥٦٧٨٩ﻑ؛ﺱﺵﺹ؟¢ﺀﺁﺃﺅﻊﺋﺍﺑﺓﺗﺛﺟﺣﺧﺩﺫﺭﺯﺳﺷﺻﺿﻁﻅﻋﻏ¦¬÷×ﻉـﻓﻗﻛﻟﻣﻧﻫﻭﻯﻳﺽﻌﻎﻍﻡﹽّﻥﻩﻬﻰﻲﻐﻕﻵﻶﻝﻙﻱ■\uFFFD"},
      {865, u8"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø₧ƒáíóúñÑªº¿⌐¬½¼¡«¤░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0"},
      {866, u8"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0"},
      {869, u8"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDΆ\uFFFD·¬¦‘’Έ―ΉΊΪΌ\uFFFD\uFFFDΎΫ©Ώ²³ά£έήίϊΐόύΑΒΓΔΕΖΗ½ΘΙ«»░▒▓│┤ΚΛΜΝ╣║╗╝ΞΟ┐└┴┬├─┼ΠΡ╚╔╩╦╠═╬ΣΤΥΦΧΨΩαβγ┘┌█▄δε▀ζηθικλμνξοπρσςτ΄\u00AD±υφχ§ψ΅°¨ωϋΰώ■\u00A0"},
      {874, u8"€\uFFFD\uFFFD\uFFFD\uFFFD…\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD‘’“”•–—\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u00A0กขฃคฅฆงจฉชซฌญฎฏฐฑฒณดตถทธนบปผฝพฟภมยรฤลฦวศษสหฬอฮฯะัาำิีึืฺุู\uFFFD\uFFFD\uFFFD\uFFFD฿เแโใไๅๆ็่้๊๋์ํ๎๏๐๑๒๓๔๕๖๗๘๙๚๛\uFFFD\uFFFD\uFFFD\uFFFD"},
      {1250, u8"€\uFFFD‚\uFFFD„…†‡\uFFFD‰Š‹ŚŤŽŹ\uFFFD‘’“”•–—\uFFFD™š›śťžź\u00A0ˇ˘Ł¤Ą¦§¨©Ş«¬\u00AD®Ż°±˛ł´µ¶·¸ąş»Ľ˝ľżŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎĐŃŇÓÔŐÖ×ŘŮÚŰÜÝŢßŕáâăäĺćçčéęëěíîďđńňóôőö÷řůúűüýţ˙"},
      {1251, u8"ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—\uFFFD™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕїАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя"},
      {1252, u8"€\uFFFD‚ƒ„…†‡ˆ‰Š‹Œ\uFFFDŽ\uFFFD\uFFFD‘’“”•–—˜™š›œ\uFFFDžŸ\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ"},
      {1253, u8"€\uFFFD‚ƒ„…†‡\uFFFD‰\uFFFD‹\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD‘’“”•–—\uFFFD™\uFFFD›\uFFFD\uFFFD\uFFFD\uFFFD\u00A0΅Ά£¤¥¦§¨©\uFFFD«¬\u00AD®―°±²³΄µ¶·ΈΉΊ»Ό½ΎΏΐΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡ\uFFFDΣΤΥΦΧΨΩΪΫάέήίΰαβγδεζηθικλμνξοπρςστυφχψωϊϋόύώ\uFFFD"},
      {1254, u8"€\uFFFD‚ƒ„…†‡ˆ‰Š‹Œ\uFFFD\uFFFD\uFFFD\uFFFD‘’“”•–—˜™š›œ\uFFFD\uFFFDŸ\u00A0¡¢£¤¥¦§¨©ª«¬\u00AD®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏĞÑÒÓÔÕÖ×ØÙÚÛÜİŞßàáâãäåæçèéêëìíîïğñòóôõö÷øùúûüışÿ"},
      {1255, u8"€\uFFFD‚ƒ„…†‡ˆ‰\uFFFD‹\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD‘’“”•–—˜™\uFFFD›\uFFFD\uFFFD\uFFFD\uFFFD\u00A0¡¢£₪¥¦§¨©×«¬\u00AD®¯°±²³´µ¶·¸¹÷»¼½¾¿ְֱֲֳִֵֶַָֹ\uFFFDֻּֽ־ֿ׀ׁׂ׃װױײ׳״\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDאבגדהוזחטיךכלםמןנסעףפץצקרשת\uFFFD\uFFFD\u200E\u200F\uFFFD"},
      {1256, u8"€پ‚ƒ„…†‡ˆ‰ٹ‹Œچژڈگ‘’“”•–—ک™ڑ›œ\u200C\u200Dں\u00A0،¢£¤¥¦§¨©ھ«¬\u00AD®¯°±²³´µ¶·¸¹؛»¼½¾؟ہءآأؤإئابةتثجحخدذرزسشصض×طظعغـفقكàلâمنهوçèéêëىيîïًٌٍَôُِ÷ّùْûü\u200E\u200Fے"},
      {1257, u8"€\uFFFD‚\uFFFD„…†‡\uFFFD‰\uFFFD‹\uFFFD¨ˇ¸\uFFFD‘’“”•–—\uFFFD™\uFFFD›\uFFFD¯˛\uFFFD\u00A0\uFFFD¢£¤\uFFFD¦§Ø©Ŗ«¬\u00AD®Æ°±²³´µ¶·ø¹ŗ»¼½¾æĄĮĀĆÄÅĘĒČÉŹĖĢĶĪĻŠŃŅÓŌÕÖ×ŲŁŚŪÜŻŽßąįāćäåęēčéźėģķīļšńņóōõö÷ųłśūüżž˙"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cp);
    const auto cp = px::Codepage::get(r.cp);
    ASSERT_EQ(cp->number(), r.cp) << "code page missing";
    std::string bytes;
    for (unsigned b = r.cp == 864 ? 0x20 : 0x80; b < 256; ++b) bytes += char(b);
    const std::string got = cp->decode(bytes);
    EXPECT_EQ(got, s(r.upper));
    // Every byte that is a character comes back from its character.
    std::string back;
    for (unsigned char b : bytes) {
      const std::string one = cp->decode(std::string(1, char(b)));
      if (one == "\uFFFD") continue;
      ASSERT_TRUE(cp->encode(one, back)) << int(b);
      EXPECT_EQ(back, std::string(1, char(b)));
    }
    // The lower half is ASCII, control characters included.
    if (r.cp != 864) {
      std::string low;
      for (unsigned b = 1; b < 0x80; ++b) low += char(b);
      EXPECT_EQ(cp->decode(low), low);
    }
  }
}

// The same bytes read the same on every system: a byte that makes no
// character is one U+FFFD, and decoding goes on at the very next byte (the
// byte after a bad lead byte is read again on its own).
TEST(Codepage, DoubleByteBadSequencesCostOneReplacementEach) {
  struct Case {
    unsigned cp;
    std::string bytes;
    const char8_t* text;
  };
  const Case cases[] = {
      // Valid mixed text: ASCII, pairs, single bytes above 0x7F.
      {932, "A\x82\x82" "A\xB1", u8"AｂAｱ"},
      {936, "\x80\xD6\xD0\xCE\xC4 ok", u8"€中文 ok"},
      {949, "\xB0\xA1 \xA2\xE6", u8"가 €"},
      {950, "\xA4\xA4\xF9\xFE", u8"中▓"},
      // A byte that starts nothing (on Windows some are lead bytes of
      // user-defined rows, or the C1 control of the same number).
      {932, "A\x80" "B\xA0" "C\xFD" "D", u8"A\uFFFDB\uFFFDC\uFFFDD"},
      {936, "A\xFF" "B", u8"A\uFFFDB"},
      {949, "A\x80" "B\xC9" "C\xFE" "D", u8"A\uFFFDB\uFFFDC\uFFFDD"},
      {950, "A\x81" "B\xA0" "C\xFA" "D", u8"A\uFFFDB\uFFFDC\uFFFDD"},
      // A lead byte at the end of the text.
      {932, "A\x82", u8"A\uFFFD"},
      {936, "A\xD6", u8"A\uFFFD"},
      {949, "A\xB0", u8"A\uFFFD"},
      {950, "A\xA4", u8"A\uFFFD"},
      // A lead byte whose next byte is no trail byte: that byte stays.
      {932, "A\x81\x7F" "B", u8"A\uFFFD\x7F" "B"},
      {936, "A\x81 B", u8"A\uFFFD B"},
      {949, "A\xB0 B", u8"A\uFFFD B"},
      {950, "A\xA4 B", u8"A\uFFFD B"},
      {936, "\xFF\xD6\xD0", u8"\uFFFD中"},
      // A pair of lead and trail bytes with no character: the trail byte is
      // read again, as a character (@) or as the lead of the next pair.
      {932, "\x85\x40", u8"\uFFFD@"},
      {932, "\xEB\x40", u8"\uFFFD@"},
      {936, "\xA1\x40", u8"\uFFFD@"},
      {949, "A\xC9\xA1" "B", u8"A\uFFFD좦"},
      {949, "A\xA2\xE8" "BC", u8"A\uFFFD\uFFFDBC"},
      {949, "\xA2\xE8", u8"\uFFFD\uFFFD"},
      {950, "\xA3\xC0", u8"\uFFFD\uFFFD"},
      // The user-defined rows that are characters (private use) in glibc too.
      {932, "\xF0\x40", u8"\uE000"},
      {950, "\xC6\xA1", u8"\uF6B1"},
      // Text of another code page read as 936: pairs where it makes them.
      {936, "Farm\xE1" "cia S\xE3o Jo\xE3o", u8"Farm醕ia S鉶 Jo鉶"},
      {932, "\x81\x81\x81\x40" "A", u8"＝　A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cp << " " << testing::PrintToString(c.bytes));
    const auto cp = px::Codepage::get(c.cp);
    EXPECT_FALSE(cp->singleByte());
    EXPECT_EQ(cp->decode(c.bytes), s(c.text));
  }
  std::string out;
  EXPECT_TRUE(px::Codepage::get(936)->encode(s(u8"中文 ok"), out));
  EXPECT_EQ(out, "\xD6\xD0\xCE\xC4 ok");
  EXPECT_FALSE(px::Codepage::get(936)->encode(s(u8"한"), out)) << "no Hangul in GBK";
  EXPECT_FALSE(px::Codepage::get(936)->encode("\xC3", out)) << "not UTF-8";
}

// Every byte and every pair of bytes of a double-byte code page decodes as
// glibc's iconv has it: the number of pairs that make a character, and a
// fingerprint of all the texts, taken on Linux.
TEST(Codepage, DoubleByteTablesAreTheUsualOnes) {
  struct Row {
    unsigned cp;
    int pairs;
    uint64_t fingerprint;
  };
  const Row rows[] = {
      {932, 9604, 0x4106c4c2cc0a3988ull},
      {936, 21791, 0xdf075a18764ef365ull},
      {949, 17048, 0xfe8cfb4ed525ec84ull},
      {950, 13911, 0x6617a4aae7323ecdull},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cp);
    const auto cp = px::Codepage::get(r.cp);
    uint64_t h = 14695981039346656037ull;
    const auto feed = [&h](const std::string& text) {
      for (unsigned char c : text + '\n') h = (h ^ c) * 1099511628211ull;
    };
    std::string alone[256];
    for (unsigned b = 0; b < 256; ++b) feed(alone[b] = cp->decode(std::string(1, char(b))));
    int pairs = 0;
    for (unsigned lead = 0x80; lead < 256; ++lead) {
      for (unsigned trail = 0; trail < 256; ++trail) {
        const std::string text = cp->decode(std::string{char(lead), char(trail)});
        feed(text);
        if (text != alone[lead] + alone[trail]) ++pairs;
      }
    }
    EXPECT_EQ(pairs, r.pairs);
    EXPECT_EQ(h, r.fingerprint);
  }
}

TEST(Codepage, RefusesWhatItCannotHoldAndFallsBackTo437) {
  std::string out;
  EXPECT_FALSE(px::Codepage::get(437)->encode(s(u8"€"), out));
  EXPECT_FALSE(px::Codepage::get(1252)->encode(s(u8"Ж"), out));
  EXPECT_FALSE(px::Codepage::get(1252)->encode("\xC3(", out));
  ASSERT_TRUE(px::Codepage::get(1252)->encode(s(u8"Farmácia São João €"), out));
  EXPECT_EQ(out, "Farm\xE1" "cia S\xE3o Jo\xE3o \x80");
  EXPECT_EQ(px::Codepage::get(0)->number(), 437u);
  EXPECT_EQ(px::Codepage::get(12345)->number(), 437u);
}
