#pragma once

#include <cstdint>
#include <string_view>

/// The characters the messages use, each with its Shift_JIS code and its UTF-8
/// form, so that a UTF-8 terminal is shown the same text (messages::to_utf8).
/// Exactly the characters of the messages: the unit tests check every entry
/// against iconv and every character of every message against the table.
namespace mojiyose::messages {

struct Glyph {
  uint16_t sjis;          ///< a one-byte code, or lead byte << 8 | second byte
  std::string_view utf8;  ///< the same character in UTF-8
};

// clang-format off
inline constexpr Glyph GLYPHS[] = {
    {0x00A5, "\xEF\xBD\xA5"},  // ･
    {0x8140, "\xE3\x80\x80"},  // 　
    {0x8141, "\xE3\x80\x81"},  // 、
    {0x8142, "\xE3\x80\x82"},  // 。
    {0x8145, "\xE3\x83\xBB"},  // ・
    {0x815B, "\xE3\x83\xBC"},  // ー
    {0x82A0, "\xE3\x81\x82"},  // あ
    {0x82A2, "\xE3\x81\x84"},  // い
    {0x82A4, "\xE3\x81\x86"},  // う
    {0x82A6, "\xE3\x81\x88"},  // え
    {0x82A8, "\xE3\x81\x8A"},  // お
    {0x82A9, "\xE3\x81\x8B"},  // か
    {0x82AA, "\xE3\x81\x8C"},  // が
    {0x82AB, "\xE3\x81\x8D"},  // き
    {0x82AD, "\xE3\x81\x8F"},  // く
    {0x82B1, "\xE3\x81\x93"},  // こ
    {0x82B3, "\xE3\x81\x95"},  // さ
    {0x82B5, "\xE3\x81\x97"},  // し
    {0x82B6, "\xE3\x81\x98"},  // じ
    {0x82B7, "\xE3\x81\x99"},  // す
    {0x82B8, "\xE3\x81\x9A"},  // ず
    {0x82B9, "\xE3\x81\x9B"},  // せ
    {0x82BD, "\xE3\x81\x9F"},  // た
    {0x82BF, "\xE3\x81\xA1"},  // ち
    {0x82C5, "\xE3\x81\xA7"},  // で
    {0x82C6, "\xE3\x81\xA8"},  // と
    {0x82C8, "\xE3\x81\xAA"},  // な
    {0x82C9, "\xE3\x81\xAB"},  // に
    {0x82CC, "\xE3\x81\xAE"},  // の
    {0x82CD, "\xE3\x81\xAF"},  // は
    {0x82D4, "\xE3\x81\xB6"},  // ぶ
    {0x82D9, "\xE3\x81\xBB"},  // ほ
    {0x82DC, "\xE3\x81\xBE"},  // ま
    {0x82DD, "\xE3\x81\xBF"},  // み
    {0x82DF, "\xE3\x82\x81"},  // め
    {0x82E7, "\xE3\x82\x89"},  // ら
    {0x82E8, "\xE3\x82\x8A"},  // り
    {0x82E9, "\xE3\x82\x8B"},  // る
    {0x82EA, "\xE3\x82\x8C"},  // れ
    {0x82ED, "\xE3\x82\x8F"},  // わ
    {0x82F0, "\xE3\x82\x92"},  // を
    {0x82F1, "\xE3\x82\x93"},  // ん
    {0x8340, "\xE3\x82\xA1"},  // ァ
    {0x8341, "\xE3\x82\xA2"},  // ア
    {0x8343, "\xE3\x82\xA4"},  // イ
    {0x8349, "\xE3\x82\xAA"},  // オ
    {0x834A, "\xE3\x82\xAB"},  // カ
    {0x834C, "\xE3\x82\xAD"},  // キ
    {0x834F, "\xE3\x82\xB0"},  // グ
    {0x8352, "\xE3\x82\xB3"},  // コ
    {0x8356, "\xE3\x82\xB7"},  // シ
    {0x8357, "\xE3\x82\xB8"},  // ジ
    {0x8358, "\xE3\x82\xB9"},  // ス
    {0x835A, "\xE3\x82\xBB"},  // セ
    {0x835E, "\xE3\x82\xBF"},  // タ
    {0x8362, "\xE3\x83\x83"},  // ッ
    {0x8363, "\xE3\x83\x84"},  // ツ
    {0x8365, "\xE3\x83\x86"},  // テ
    {0x8366, "\xE3\x83\x87"},  // デ
    {0x8367, "\xE3\x83\x88"},  // ト
    {0x8368, "\xE3\x83\x89"},  // ド
    {0x8369, "\xE3\x83\x8A"},  // ナ
    {0x836F, "\xE3\x83\x90"},  // バ
    {0x8374, "\xE3\x83\x95"},  // フ
    {0x8376, "\xE3\x83\x97"},  // プ
    {0x8378, "\xE3\x83\x99"},  // ベ
    {0x8380, "\xE3\x83\xA0"},  // ム
    {0x8381, "\xE3\x83\xA1"},  // メ
    {0x8387, "\xE3\x83\xA7"},  // ョ
    {0x8389, "\xE3\x83\xA9"},  // ラ
    {0x838A, "\xE3\x83\xAA"},  // リ
    {0x838B, "\xE3\x83\xAB"},  // ル
    {0x838D, "\xE3\x83\xAD"},  // ロ
    {0x8393, "\xE3\x83\xB3"},  // ン
    {0x88B5, "\xE6\x89\xB1"},  // 扱
    {0x88C8, "\xE4\xBB\xA5"},  // 以
    {0x88E1, "\xE9\x81\x95"},  // 違
    {0x88F8, "\xE5\xBC\x95"},  // 引
    {0x89BA, "\xE4\xB8\x8B"},  // 下
    {0x89C1, "\xE5\x8A\xA0"},  // 加
    {0x89C2, "\xE5\x8F\xAF"},  // 可
    {0x89CA, "\xE6\x9E\x9C"},  // 果
    {0x89E6, "\xE7\x94\xBB"},  // 画
    {0x89FC, "\xE6\x94\xB9"},  // 改
    {0x8A70, "\xE8\xA7\x92"},  // 角
    {0x8AB7, "\xE6\x8F\x9B"},  // 換
    {0x8AF9, "\xE6\x97\xA2"},  // 既
    {0x8B4C, "\xE8\xA8\x98"},  // 記
    {0x8C8B, "\xE7\xB5\x90"},  // 結
    {0x8D73, "\xE8\xA1\x8C"},  // 行
    {0x8D86, "\xE5\x8F\xB7"},  // 号
    {0x8D87, "\xE5\x90\x88"},  // 合
    {0x8D9E, "\xE8\xBE\xBC"},  // 込
    {0x8E63, "\xE6\xAE\x8B"},  // 残
    {0x8E67, "\xE4\xBD\xBF"},  // 使
    {0x8E9A, "\xE5\xAD\x97"},  // 字
    {0x8EA6, "\xE7\xA4\xBA"},  // 示
    {0x8EB8, "\xE5\xA4\xB1"},  // 失
    {0x8EED, "\xE7\xA8\xAE"},  // 種
    {0x8F49, "\xE7\xB5\x82"},  // 終
    {0x8F6F, "\xE5\x87\xBA"},  // 出
    {0x8F91, "\xE6\x9B\xB8"},  // 書
    {0x8F9C, "\xE9\x99\xA4"},  // 除
    {0x8FC8, "\xE7\x9C\x81"},  // 省
    {0x8FE3, "\xE4\xB8\x8A"},  // 上
    {0x8FEA, "\xE5\xA0\xB4"},  // 場
    {0x8FF3, "\xE7\x8A\xB6"},  // 状
    {0x9069, "\xE9\x80\xB2"},  // 進
    {0x9094, "\xE6\x95\xB0"},  // 数
    {0x9149, "\xE9\x81\xB8"},  // 選
    {0x9153, "\xE5\x85\xA8"},  // 全
    {0x91D4, "\xE6\x85\x8B"},  // 態
    {0x925B, "\xE7\xAB\xAF"},  // 端
    {0x9275, "\xE7\xBD\xAE"},  // 置
    {0x92E8, "\xE5\xAE\x9A"},  // 定
    {0x9349, "\xE7\x9A\x84"},  // 的
    {0x93AF, "\xE5\x90\x8C"},  // 同
    {0x93C7, "\xE8\xAA\xAD"},  // 読
    {0x93FC, "\xE5\x85\xA5"},  // 入
    {0x9473, "\xE6\x95\x97"},  // 敗
    {0x94BC, "\xE5\x8D\x8A"},  // 半
    {0x955C, "\xE8\xA1\xA8"},  // 表
    {0x95B6, "\xE6\x96\x87"},  // 文
    {0x95CF, "\xE5\xA4\x89"},  // 変
    {0x95FB, "\xE6\x96\xB9"},  // 方
    {0x9640, "\xE6\xB3\x95"},  // 法
    {0x9696, "\xE6\x9C\xAB"},  // 末
    {0x96BC, "\xE5\x90\x8D"},  // 名
    {0x96CA, "\xE9\x9D\xA2"},  // 面
    {0x96DA, "\xE7\x9B\xAE"},  // 目
    {0x9770, "\xE7\x94\xA8"},  // 用
    {0x97AA, "\xE7\x95\xA5"},  // 略
    {0x97B9, "\xE4\xBA\x86"},  // 了
    {0x97CD, "\xE5\x8A\x9B"},  // 力
    {0x97DE, "\xE9\xA1\x9E"},  // 類
};
// clang-format on

/// Sorted by code, for the binary search in to_utf8.
constexpr bool glyphs_sorted() {
  for (std::size_t k = 1; k < sizeof GLYPHS / sizeof GLYPHS[0]; ++k) {
    if (GLYPHS[k - 1].sjis >= GLYPHS[k].sjis) return false;
  }
  return true;
}
static_assert(glyphs_sorted(), "GLYPHS must be sorted by code, each code once");

}  // namespace mojiyose::messages
